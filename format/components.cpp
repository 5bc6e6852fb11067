// Validation of the component tree, its index, and the selection rules.
// Nothing here recurses: the tree is walked with a fixed stack as deep as
// the deepest nesting the validator lets through.
#include "format/components.h"

namespace qf::format {

namespace {

// Record offsets are below 2 GiB, which frees the top bit of each scratch
// entry to mark records while the links are checked.
constexpr uint32_t kMark = 0x80000000u;

uint16_t LinkAt(const uint8_t* body, uint32_t offset, size_t field) {
  return LoadU16(body + offset + field);
}

// Calls visit(node, parentLevelOk) for every component below `start`, depth
// first, children in sibling order. visit answers whether to go below node and
// with which value its children see as parentLevelOk. At most
// kMaxComponentDepth levels are entered; the validator refuses deeper trees.
template <typename Visit>
void WalkBelow(const ComponentTreeRef& tree, uint16_t start, bool startOk, Visit visit) {
  uint16_t stack[kMaxComponentDepth];
  bool ok[kMaxComponentDepth + 1];
  unsigned depth = 0;
  ok[0] = startOk;
  uint16_t node = tree.FirstChild(start);
  for (;;) {
    if (node != 0 && node < tree.count) {
      bool childOk = false;
      bool descend = visit(node, ok[depth], childOk);
      if (descend && depth < kMaxComponentDepth) {
        stack[depth++] = node;
        ok[depth] = childOk;
        node = tree.FirstChild(node);
      } else {
        node = tree.NextSibling(node);
      }
    } else {
      if (depth == 0) return;
      node = tree.NextSibling(stack[--depth]);
    }
  }
}

}  // namespace

uint16_t ComponentTreeCount(const uint8_t* body, size_t size) {
  if (size < kComponentTreeHeaderSize) return 0;
  return LoadU16(body);
}

Validation ValidateComponentTree(const uint8_t* body, size_t size, uint32_t* scratch, size_t scratchEntries) {
  if (size >= kMark) return Fault(ComponentFault::BodyTooLarge, 0);
  ByteView v(body, size);
  if (!v.Has(kComponentTreeHeaderSize)) return Fault(ComponentFault::Truncated, 0);
  const uint16_t count = v.U16();
  v.Skip(2);
  if (count == 0) return v.Remaining() == 0 ? Sound() : Fault(ComponentFault::TrailingBytes, v.pos);
  if (!scratch || scratchEntries < count) return Fault(ComponentFault::ScratchTooSmall, 0);

  // Every record and its texts inside the body.
  for (uint32_t i = 0; i < count; ++i) {
    size_t start = v.pos;
    if (!v.Has(kComponentRecordFixedSize)) return Fault(ComponentFault::Truncated, start);
    scratch[i] = uint32_t(start);
    v.Skip(kComponentRecordFixedSize);
    ReadUtf16Text(v);
    ReadUtf16Text(v);
    if (v.failed) return Fault(ComponentFault::TextPastEnd, start);
  }
  if (v.Remaining() != 0) return Fault(ComponentFault::TrailingBytes, v.pos);

  // Each link inside the list; each record but the root the target of exactly one link.
  const char* e = nullptr;
  size_t at = 0;
  for (uint32_t i = 0; i < count && !e; ++i) {
    uint32_t off = scratch[i] & ~kMark;
    uint16_t links[2] = {LinkAt(body, off, kComponentFirstChildOffset),
                         LinkAt(body, off, kComponentNextSiblingOffset)};
    at = off;
    if (links[0] >= count || links[1] >= count) {
      e = ComponentFault::LinkPastEnd;
    } else if (i == 0 && links[1] != 0) {
      e = ComponentFault::RootHasSibling;
    } else {
      for (uint16_t t : links) {
        if (t == 0) continue;
        if (scratch[t] & kMark) {
          e = ComponentFault::LinkedTwice;
          break;
        }
        scratch[t] |= kMark;
      }
    }
  }
  for (uint32_t i = 1; i < count && !e; ++i) {
    if (!(scratch[i] & kMark)) {
      e = ComponentFault::NotInTree;
      at = scratch[i];
    }
  }
  for (uint32_t i = 0; i < count; ++i) scratch[i] &= ~kMark;
  if (e) return Fault(e, at);

  // Now every record has one incoming link and nothing links to the root, so a
  // walk from the root meets no record twice; what it does not meet lies on a
  // loop of its own. The walk also bounds the depth.
  uint32_t visited = 0;
  {
    uint16_t stack[kMaxComponentDepth];
    unsigned depth = 0;
    uint16_t node = LinkAt(body, scratch[0], kComponentFirstChildOffset);
    for (;;) {
      if (node != 0) {
        if ((scratch[node] & kMark) || ++visited >= count) {
          e = ComponentFault::LinkedTwice;  // cannot happen after the check above; keeps the walk finite
          at = scratch[node] & ~kMark;
          break;
        }
        if (depth == kMaxComponentDepth) {
          e = ComponentFault::TooDeep;
          at = scratch[node];
          break;
        }
        scratch[node] |= kMark;
        stack[depth++] = node;
        node = LinkAt(body, scratch[node] & ~kMark, kComponentFirstChildOffset);
      } else {
        if (depth == 0) break;
        node = LinkAt(body, scratch[stack[--depth]] & ~kMark, kComponentNextSiblingOffset);
      }
    }
  }
  for (uint32_t i = 1; i < count && !e; ++i) {
    if (!(scratch[i] & kMark)) {
      e = ComponentFault::NotInTree;
      at = scratch[i];
    }
  }
  for (uint32_t i = 0; i < count; ++i) scratch[i] &= ~kMark;
  if (e) return Fault(e, at);
  return Sound();
}

bool ReadComponentRecord(const uint8_t* body, size_t size, uint32_t recordOffset, ComponentRecordView& out) {
  ByteView v(body, size);
  if (!v.Seek(recordOffset)) return false;
  out.flags = v.U16();
  out.firstChild = v.U16();
  out.nextSibling = v.U16();
  out.name = ReadUtf16Text(v);
  out.description = ReadUtf16Text(v);
  return !v.failed;
}

void ComputeEffective(const ComponentTreeRef& tree, uint16_t start) {
  if (start >= tree.count) return;
  bool startOk = start == 0 || (tree.Flags(start) & ComponentChosen);
  WalkBelow(tree, start, startOk, [&](uint16_t node, bool parentOk, bool& childOk) {
    uint16_t f = tree.Flags(node);
    tree.SetFlags(node, parentOk ? uint16_t(f | ComponentEffective) : uint16_t(f & ~ComponentEffective));
    childOk = parentOk && (f & ComponentChosen);
    return true;
  });
}

bool IsComponentSelected(const ComponentTreeRef& tree, uint16_t index) {
  if (index == 0 || index >= tree.count) return true;
  uint16_t f = tree.Flags(index);
  return (f & (ComponentChosen | ComponentEffective)) == (ComponentChosen | ComponentEffective);
}

void CollectComponentSubtree(const ComponentTreeRef& tree, uint16_t index, bool tickedOnly, bool* member) {
  for (uint32_t i = 0; i < tree.count; ++i) member[i] = false;
  if (index >= tree.count) return;
  // The root's own flags are not used, so it counts as ticked.
  if (tickedOnly && index != 0 && !(tree.Flags(index) & ComponentChosen)) return;
  member[index] = true;
  WalkBelow(tree, index, true, [&](uint16_t node, bool, bool& childOk) {
    childOk = true;
    if (tickedOnly && !(tree.Flags(node) & ComponentChosen)) return false;
    member[node] = true;
    return true;
  });
}

}  // namespace qf::format
