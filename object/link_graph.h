// The link graph of a set of objects as Graphviz DOT text: each object a node (its name, and its
// groups under it), each link an edge to the object it resolves to, or to a dashed node of the
// link's name when it resolves to none. Critical links are drawn bold and red, plain ones thin.
// The console's "graph" and vek1-cache --dot both draw through it, so their pictures agree.
#pragma once

#include <string>
#include <vector>

struct t_graph_link {
  std::string name;    // the link's descriptor, as the object holds it
  bool critical;       // link_critical is set
  std::string target;  // the object name it resolves to; empty when it resolves to none
};

struct t_graph_object {
  std::string name;                 // the object name
  std::vector<std::string> groups;  // the groups that hold it, "all" left out
  std::vector<t_graph_link> links;  // in the object's list order
};

// The DOT text of a digraph titled `title`. A link target that is not among `objects` gets a grey
// node of its own (an object outside the set drawn). Every name is quoted, with quotes and
// backslashes escaped and each byte outside printable ASCII shown as \xNN, so no name can end a
// string, start a DOT escape or carry a line end.
std::string link_graph_dot(const std::string& title, const std::vector<t_graph_object>& objects);

// A text as a DOT string, quotes included, escaped as link_graph_dot escapes names.
std::string dot_quoted(const std::string& text);
