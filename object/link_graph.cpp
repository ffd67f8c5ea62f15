// The link graph written as DOT text.
#include "object/link_graph.h"

#include <cstdio>
#include <map>

namespace {

// A label's text, escaped, without the quotes around it.
std::string escaped(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      result += '\\';
      result += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      result += c;
    } else {
      // Shown as the four characters \xNN: the backslash doubled, so that no DOT escape starts.
      char shown[7];
      std::snprintf(shown, sizeof shown, "\\\\x%02X", byte);
      result += shown;
    }
  }
  return result;
}

std::string groups_line(const std::vector<std::string>& groups) {
  std::string line;
  for (const auto& group : groups) line += (line.empty() ? "" : ", ") + escaped(group);
  return line;
}

}  // namespace

std::string dot_quoted(const std::string& text) {
  // Appended rather than concatenated: g++ 12 at -O3 warns about "a" + std::string&& (-Wrestrict).
  std::string quoted(1, '"');
  quoted += escaped(text);
  quoted += '"';
  return quoted;
}

std::string dot_node(char kind, std::size_t number) {
  // Appended, as dot_quoted is.
  std::string node(1, kind);
  node += std::to_string(number);
  return node;
}

std::string dot_graph_head(const std::string& title) {
  std::string text = "digraph " + dot_quoted(title) + " {\n";
  text += "  graph [rankdir=LR, label=" + dot_quoted(title) + ", labelloc=t, fontname=\"Helvetica\"];\n";
  text += "  node [shape=box, fontname=\"Helvetica\"];\n";
  text += "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  return text;
}

std::string dot_object_node(const std::string& node, const std::string& name, const std::vector<std::string>& groups) {
  std::string label = escaped(name);
  if (!groups.empty()) label += "\\n" + groups_line(groups);
  return "  " + node + " [label=\"" + label + "\"];\n";
}

std::string dot_outside_node(const std::string& node, const std::string& target) {
  return "  " + node + " [label=\"" + escaped(target) + "\", color=gray50, fontcolor=gray50];\n";
}

std::string dot_missing_node(const std::string& node, const std::string& link_name) {
  return "  " + node + " [label=\"" + escaped(link_name) + "\\nnot found\", style=dashed, color=gray50, fontcolor=gray50];\n";
}

std::string dot_edge(const std::string& from, const std::string& to, const t_graph_link& link) {
  std::string style;
  if (link.target.empty()) {
    style = link.critical ? "style=\"bold,dashed\", color=red" : "style=dashed";
  } else {
    style = link.critical ? "style=bold, color=red" : "style=solid";
    // A link that names groups to search says more than its target's name: it labels its edge.
    if (link.name != link.target) style += ", label=" + dot_quoted(link.name);
  }
  return "  " + from + " -> " + to + " [" + style + "];\n";
}

std::string link_graph_dot(const std::string& title, const std::vector<t_graph_object>& objects) {
  // Node names of their own (o1, o2, ... for objects, m1, ... for links that resolve to none), so
  // that a name never has to serve as a DOT identifier.
  std::map<std::string, std::string> node_of;  // object name -> node
  std::map<std::string, std::string> missing_node;  // link name -> node
  std::string text = dot_graph_head(title);
  for (const auto& object : objects) {
    if (node_of.count(object.name) != 0) continue;
    const std::string node = dot_node('o', node_of.size() + 1);
    node_of[object.name] = node;
    text += dot_object_node(node, object.name, object.groups);
  }
  std::string edges;
  for (const auto& object : objects) {
    const std::string& from = node_of[object.name];
    for (const auto& link : object.links) {
      std::string to;
      if (link.target.empty()) {
        auto [at, added] = missing_node.try_emplace(link.name, dot_node('m', missing_node.size() + 1));
        to = at->second;
        if (added) text += dot_missing_node(to, link.name);
      } else {
        auto [at, added] = node_of.try_emplace(link.target, dot_node('o', node_of.size() + 1));
        to = at->second;
        if (added) text += dot_outside_node(to, link.target);
      }
      edges += dot_edge(from, to, link);
    }
  }
  return text + edges + dot_graph_end;
}
