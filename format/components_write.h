// Writer half of the component tree (ComponentTree 0x1447): the model the
// builder fills, its encoder, and the decoder for inspection and tests.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/bytes_write.h"
#include "format/components.h"

namespace qf::format {

// One component record. Indices are positions in ComponentTreeModel::components.
struct ComponentModel {
  uint16_t flags = 0;  // ComponentFlags: ComponentChosen, ComponentExpanded (ComponentEffective is run time)
  uint16_t firstChild = 0;     // index of the first child component, 0 = none
  uint16_t nextSibling = 0;    // index of the next sibling, 0 = none
  std::u16string name;         // shown in the tree
  std::u16string description;  // shown beside the tree when the component has the selection

  bool operator==(const ComponentModel&) const = default;
};

// The whole tree of one language. components[0] is the root record: its
// children are the top-level components; its own name and flags are not used.
struct ComponentTreeModel {
  std::vector<ComponentModel> components;

  bool operator==(const ComponentTreeModel&) const = default;
};

// Appends a component as the last child of `parent` and answers its index.
// An empty model first gets its root record. Throws FormatError when parent
// is not in the model or the tree would exceed 65535 records.
uint16_t AppendComponent(ComponentTreeModel& tree, uint16_t parent, ComponentModel component);

// Encodes the body; throws FormatError for a tree the runtime would refuse
// (ValidateComponentTree's rules, a text containing a zero character).
Bytes EncodeComponentTree(const ComponentTreeModel& tree);
// Decodes and validates a body; FormatError names the reason and the record.
ComponentTreeModel DecodeComponentTree(std::span<const uint8_t> body);

}  // namespace qf::format
