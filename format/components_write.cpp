// Encoder and decoder of the component tree.
#include "format/components_write.h"

#include <string>

namespace qf::format {

// Builds a component tree in memory and turns it into bytes and back. AppendComponent links
// records by their position in the list; 0 can mean "none" because position 0 is the root, which
// it never links as a child. Encoder and decoder both rely on Check: one tests the bytes it has
// just written, the other tests its input before reading any record.
uint16_t AppendComponent(ComponentTreeModel& tree, uint16_t parent, ComponentModel component) {
  auto& list = tree.components;
  if (list.empty()) list.push_back(ComponentModel{});
  if (parent >= list.size())
    throw FormatError("component tree: parent index " + std::to_string(parent) + " is not in the tree");
  // Index and record count must both fit a u16: with 65534 records the next one gets index 65534
  // and the count becomes 65535.
  if (list.size() >= 0xFFFF) throw FormatError("component tree: more than 65535 records");
  uint16_t index = uint16_t(list.size());
  component.firstChild = 0;
  component.nextSibling = 0;
  if (list[parent].firstChild == 0) {
    list[parent].firstChild = index;
  } else {
    // Children keep the order of the calls: a third child of the root turns the chain 1, 2 into 1,
    // 2, 3.
    uint16_t last = list[parent].firstChild;
    while (list[last].nextSibling != 0) last = list[last].nextSibling;
    list[last].nextSibling = index;
  }
  list.push_back(std::move(component));
  return index;
}

namespace {

// Validates a body and answers its index (the byte offset of each record).
std::vector<uint32_t> Check(std::span<const uint8_t> body) {
  std::vector<uint32_t> index(ComponentTreeCount(body.data(), body.size()));
  Validation v = ValidateComponentTree(body.data(), body.size(), index.data(), index.size());
  if (!v.ok()) throw FormatError(std::string(v.fault) + " (record at byte " + std::to_string(v.at) + ")");
  return index;
}

}  // namespace

Bytes EncodeComponentTree(const ComponentTreeModel& tree) {
  if (tree.components.size() > 0xFFFF) throw FormatError("component tree: more than 65535 records");
  Bytes b;
  PutU16(b, uint16_t(tree.components.size()));
  PutU16(b, 0);
  for (size_t i = 0; i < tree.components.size(); ++i) {
    const ComponentModel& c = tree.components[i];
    // Tested before Check so that the message can name the component by its index instead of a
    // byte offset.
    for (const std::u16string* s : {&c.name, &c.description})
      if (s->find(u'\0') != std::u16string::npos)
        throw FormatError("component tree: the text of component " + std::to_string(i) +
                          " contains a zero character");
    PutU16(b, c.flags);
    PutU16(b, c.firstChild);
    PutU16(b, c.nextSibling);
    PutText(b, c.name);
    PutText(b, c.description);
  }
  Check(b);
  return b;
}

ComponentTreeModel DecodeComponentTree(std::span<const uint8_t> body) {
  std::vector<uint32_t> index = Check(body);
  ComponentTreeModel tree;
  for (uint32_t off : index) {
    ComponentRecordView r;
    // The result is not looked at, so Check must have accepted the body first.
    ReadComponentRecord(body.data(), body.size(), off, r);
    tree.components.push_back(
        {r.flags, r.firstChild, r.nextSibling, TextToString(r.name), TextToString(r.description)});
  }
  return tree;
}

}  // namespace qf::format
