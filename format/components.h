// The component tree of one language (chunk 0x1447, ComponentTree): its record
// layout and flag bits, a validator that makes sure the links form one tree,
// the ComponentIndex built from it, and the selection rules that the folder
// pages and the install plan share. The runtime reads and changes the records
// in place: the loaded body is the store of the user's choices.
//
// Body: u16 count, 2 bytes not read, then count records back to back:
//   u16 flags, u16 firstChild (0 = none), u16 nextSibling (0 = none),
//   zero-terminated UTF-16LE name, zero-terminated UTF-16LE description.
// Record 0 is the root; its children are the top-level components.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

namespace qf::format {

enum ComponentFlags : uint16_t {
  ComponentChosen = 0x0001,     // the box is ticked (initial choice from the package)
  ComponentExpanded = 0x0002,   // the item is expanded in the tree
  ComponentEffective = 0x0004,  // every ancestor up to the root is chosen (computed at run time)
};

constexpr size_t kComponentTreeHeaderSize = 4;   // u16 count + 2 bytes not read
constexpr size_t kComponentRecordFixedSize = 6;  // flags, firstChild, nextSibling
// Offsets of the fields inside a record.
constexpr size_t kComponentFlagsOffset = 0;
constexpr size_t kComponentFirstChildOffset = 2;
constexpr size_t kComponentNextSiblingOffset = 4;
// Deepest nesting accepted below the root. The tree is walked recursively by
// the folder pages, so a hostile body must not be able to nest without limit.
constexpr unsigned kMaxComponentDepth = 64;

struct ComponentRecordView {
  uint16_t flags = 0;        // ComponentFlags
  uint16_t firstChild = 0;   // index of the first child, 0 = none
  uint16_t nextSibling = 0;  // index of the next sibling, 0 = none
  Utf16Text name;            // shown in the tree
  Utf16Text description;     // shown when the component has the selection
};

// Faults that ValidateComponentTree reports (compare Validation::fault with these).
namespace ComponentFault {
inline constexpr char Truncated[] = "component tree ends inside its header or a record's fixed fields";
inline constexpr char TextPastEnd[] = "component name or description runs past the end of the body";
inline constexpr char TrailingBytes[] = "component tree has bytes after its last record";
inline constexpr char BodyTooLarge[] = "component tree body is 2 GiB or larger";
inline constexpr char LinkPastEnd[] = "component child or sibling index is not below the count";
inline constexpr char RootHasSibling[] = "component root record names a next sibling";
inline constexpr char LinkedTwice[] = "component is linked from more than one place";
inline constexpr char NotInTree[] = "component cannot be reached from the root (unlinked or in a loop)";
inline constexpr char TooDeep[] = "components are nested more than 64 levels deep";
inline constexpr char ScratchTooSmall[] = "component index storage is smaller than the count";
}  // namespace ComponentFault

// The announced count, 0 when the body is shorter than its header.
uint16_t ComponentTreeCount(const uint8_t* body, size_t size);

// Checks the whole body: every record and text inside it, nothing after the
// last record, and links that form one tree under record 0 (each other record
// the child or sibling of exactly one record, reachable from the root, no
// deeper than kMaxComponentDepth). `scratch` must hold ComponentTreeCount
// entries; on success it holds each record's byte offset in the body (the
// ComponentIndex). A body with count 0 is valid and means no tree.
// The fault's offset is that of the record at fault.
Validation ValidateComponentTree(const uint8_t* body, size_t size, uint32_t* scratch, size_t scratchEntries);

// Reads the record at a byte offset from the ComponentIndex.
bool ReadComponentRecord(const uint8_t* body, size_t size, uint32_t recordOffset, ComponentRecordView& out);

// ---- Selection rules ----------------------------------------------------------
// These work on a validated body and its index (offsets from ValidateComponentTree).

struct ComponentTreeRef {
  uint8_t* body = nullptr;          // the loaded body, changed in place
  const uint32_t* index = nullptr;  // byte offset of each record
  uint16_t count = 0;               // records; 0 = no tree

  uint16_t Flags(uint16_t i) const { return LoadU16(body + index[i] + kComponentFlagsOffset); }
  void SetFlags(uint16_t i, uint16_t flags) const {
    StoreU16(body + index[i] + kComponentFlagsOffset, flags);
  }
  uint16_t FirstChild(uint16_t i) const { return LoadU16(body + index[i] + kComponentFirstChildOffset); }
  uint16_t NextSibling(uint16_t i) const { return LoadU16(body + index[i] + kComponentNextSiblingOffset); }
};

// Brings ComponentEffective up to date on the components below `start`: a
// component is effective when every ancestor between it and the root is
// chosen; below an unchosen start everything loses the bit. Call with 0 after
// every change of choice. Works without recursion.
void ComputeEffective(const ComponentTreeRef& tree, uint16_t start);

// True for index 0, for an index not below the count (also when there is no
// tree), and for a component that is both chosen and effective.
bool IsComponentSelected(const ComponentTreeRef& tree, uint16_t index);

// Marks in `member` (count entries) the components counted for a size figure:
// `index` and every component below it; with tickedOnly an unchosen component
// is left out together with everything below it (index itself included).
void CollectComponentSubtree(const ComponentTreeRef& tree, uint16_t index, bool tickedOnly, bool* member);

}  // namespace qf::format
