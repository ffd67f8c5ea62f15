// The link graph of a set of objects as Graphviz DOT text: each object a node (its name, and its
// groups under it), each link an edge to the object it resolves to, or to a dashed node of the
// link's name when it resolves to none. Critical links are drawn bold and red, plain ones thin.
// The console's "graph" and vek1-cache --dot both draw through it, so their pictures agree.
#pragma once

#include <cstddef>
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

// The pieces of that text one at a time, for a writer that streams a graph too large to hold:
// `node` is a DOT node identifier of the writer's own, as dot_node makes one ("o12").
std::string dot_node(char kind, std::size_t number);
// The graph's head, up to its defaults.
std::string dot_graph_head(const std::string& title);
// An object's node: its name, and its groups under it.
std::string dot_object_node(const std::string& node, const std::string& name, const std::vector<std::string>& groups);
// The grey node of a link's target outside the set drawn.
std::string dot_outside_node(const std::string& node, const std::string& target);
// The dashed node of a link that resolves to none.
std::string dot_missing_node(const std::string& node, const std::string& link_name);
// The edge of a link, drawn as its kind and target say.
std::string dot_edge(const std::string& from, const std::string& to, const t_graph_link& link);
// The graph's end.
inline constexpr const char* dot_graph_end = "}\n";
