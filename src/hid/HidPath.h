#pragma once
// Interface paths of top-level collections. One hidraw node (and one emulated USB interface)
// serves every top-level collection of its report descriptor, while the program treats each
// collection as an interface of its own: a node with several collections lists each as
// "<node>#<n>" (n counted from 1); a node with a single collection keeps its plain path.
#include <cstddef>
#include <string>
#include <string_view>

namespace varnel {

struct HidCollectionPath {
  std::string node;   // the path of the shared node
  size_t index = 0;   // 0-based collection of the node
};

inline std::string MakeCollectionPath(std::string_view node, size_t index, size_t count) {
  std::string path(node);
  if (count > 1) {
    path += '#';
    path += std::to_string(index + 1);
  }
  return path;
}

// The node and collection of an interface path; a path without a valid "#n" suffix is
// collection 0 of itself.
inline HidCollectionPath ParseCollectionPath(std::string_view path) {
  const size_t hash = path.rfind('#');
  if (hash != std::string_view::npos && hash + 1 < path.size() && hash > 0) {
    size_t n = 0;
    bool digits = path.size() - hash - 1 <= 4;
    for (size_t i = hash + 1; digits && i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') digits = false;
      else n = n * 10 + static_cast<size_t>(path[i] - '0');
    }
    if (digits && n >= 1) return {std::string(path.substr(0, hash)), n - 1};
  }
  return {std::string(path), 0};
}

}  // namespace varnel
