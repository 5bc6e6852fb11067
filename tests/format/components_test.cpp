// The component tree: round trips, the validator refusing links that do not
// form one tree, and the selection rules (effective choice, sizes' subtree).
#include "format/components.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "format/components_write.h"

using namespace qf::format;

namespace {

struct Rec {
  uint16_t flags, child, sibling;
  std::u16string name = u"n";
};

// A body written field by field, links as given (the writer would refuse bad ones).
Bytes Raw(const std::vector<Rec>& recs) {
  Bytes b;
  PutU16(b, uint16_t(recs.size()));
  PutU16(b, 0);
  for (const Rec& r : recs) {
    PutU16(b, r.flags);
    PutU16(b, r.child);
    PutU16(b, r.sibling);
    PutText(b, r.name);
    PutText(b, u"d");
  }
  return b;
}

Validation Check(const Bytes& body) {
  std::vector<uint32_t> scratch(ComponentTreeCount(body.data(), body.size()));
  return ValidateComponentTree(body.data(), body.size(), scratch.data(), scratch.size());
}

// A loaded tree with its index, as the runtime holds it.
struct Loaded {
  Bytes body;
  std::vector<uint32_t> index;
  ComponentTreeRef ref;

  explicit Loaded(Bytes b) : body(std::move(b)), index(ComponentTreeCount(body.data(), body.size())) {
    Validation v = ValidateComponentTree(body.data(), body.size(), index.data(), index.size());
    EXPECT_TRUE(v.ok()) << v.fault;
    ref = {body.data(), index.data(), uint16_t(index.size())};
  }
};

TEST(ComponentTree, AppendLinksChildrenAndRoundTrips) {
  ComponentTreeModel m;
  uint16_t a =
      AppendComponent(m, 0, {ComponentChosen | ComponentExpanded, 0, 0, u"Program", u"The program files"});
  uint16_t b = AppendComponent(m, a, {ComponentChosen, 0, 0, u"Help", u"Manual \u00e0 lire"});
  uint16_t c = AppendComponent(m, a, {0, 0, 0, u"Samples", u""});
  uint16_t d = AppendComponent(m, 0, {0, 0, 0, u"Tools", u"Extra tools"});
  ASSERT_EQ(m.components.size(), 5u);
  EXPECT_EQ(m.components[0].firstChild, a);
  EXPECT_EQ(m.components[a].firstChild, b);
  EXPECT_EQ(m.components[b].nextSibling, c);
  EXPECT_EQ(m.components[c].nextSibling, 0);
  EXPECT_EQ(m.components[a].nextSibling, d);

  Bytes body = EncodeComponentTree(m);
  EXPECT_EQ(DecodeComponentTree(body), m);

  // The index gives each record's offset; the first follows the 4-byte header.
  Loaded t(body);
  EXPECT_EQ(t.index[0], kComponentTreeHeaderSize);
  ComponentRecordView r;
  ASSERT_TRUE(ReadComponentRecord(t.body.data(), t.body.size(), t.index[b], r));
  ASSERT_EQ(r.description.length, 13u);
  EXPECT_EQ(r.description.At(7), u'\u00e0');

  EXPECT_THROW(AppendComponent(m, 9, {}), FormatError);
}

TEST(ComponentTree, EmptyTreeIsValidAndSelectsEverything) {
  Bytes none = Raw({});
  EXPECT_TRUE(Check(none).ok());
  ComponentTreeRef ref{none.data(), nullptr, 0};
  EXPECT_TRUE(IsComponentSelected(ref, 0));
  EXPECT_TRUE(IsComponentSelected(ref, 3));
}

TEST(ComponentTree, LinksThatDoNotFormOneTreeAreRefused) {
  // A chain nested exactly kMaxComponentDepth levels below the root passes; one more is refused.
  auto chain = [](unsigned depth) {
    std::vector<Rec> r{{0, 1, 0}};
    for (unsigned i = 1; i <= depth; ++i) r.push_back({1, uint16_t(i < depth ? i + 1 : 0), 0});
    return Raw(r);
  };
  EXPECT_TRUE(Check(chain(kMaxComponentDepth)).ok());

  Bytes cutText = Raw({{0, 0, 0}});
  cutText.resize(cutText.size() - 2);  // the description loses its terminator
  Bytes trailing = Raw({{0, 0, 0}});
  trailing.push_back(0);
  Bytes cutRecord = Raw({{0, 1, 0}, {0, 0, 0}});
  cutRecord.resize(kComponentTreeHeaderSize + 14 + 4);  // the second record's fixed fields are cut

  const size_t r1 = kComponentTreeHeaderSize + 14;  // records here are 14 bytes: 6 fixed, "n", "d"
  const size_t r2 = r1 + 14;
  struct Case {
    const char* name;
    Bytes body;
    const char* fault;
    size_t at;
  } cases[] = {
      {"header cut", Bytes{1, 0}, ComponentFault::Truncated, 0},
      {"record cut", cutRecord, ComponentFault::Truncated, r1},
      {"text past the end", cutText, ComponentFault::TextPastEnd, kComponentTreeHeaderSize},
      {"bytes after the last record", trailing, ComponentFault::TrailingBytes, trailing.size() - 1},
      {"child index past the count", Raw({{0, 1, 0}, {0, 2, 0}}), ComponentFault::LinkPastEnd, r1},
      {"sibling index past the count", Raw({{0, 1, 0}, {0, 0, 7}}), ComponentFault::LinkPastEnd, r1},
      {"root with a sibling", Raw({{0, 1, 1}, {0, 0, 0}}), ComponentFault::RootHasSibling, 4},
      {"two parents share a child", Raw({{0, 1, 0}, {0, 3, 2}, {0, 3, 0}, {0, 0, 0}}),
       ComponentFault::LinkedTwice, r2},
      {"record its own child", Raw({{0, 1, 0}, {0, 1, 0}}), ComponentFault::LinkedTwice, r1},
      {"unlinked record", Raw({{0, 1, 0}, {0, 0, 0}, {0, 0, 0}}), ComponentFault::NotInTree, r2},
      {"loop apart from the root", Raw({{0, 0, 0}, {0, 2, 0}, {0, 0, 1}}), ComponentFault::NotInTree, r1},
      {"sibling loop apart from the root", Raw({{0, 3, 0}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}}),
       ComponentFault::NotInTree, r1},
      {"nested too deep", chain(kMaxComponentDepth + 1), ComponentFault::TooDeep, 0},
  };
  for (const Case& c : cases) {
    Validation v = Check(c.body);
    EXPECT_EQ(v.fault, c.fault) << c.name << ": " << (v.fault ? v.fault : "sound");
    if (c.at) {
      EXPECT_EQ(v.at, c.at) << c.name;
    }
  }

  Bytes two = Raw({{0, 1, 0}, {0, 0, 0}});
  uint32_t one[1];
  EXPECT_EQ(ValidateComponentTree(two.data(), two.size(), one, 1).fault, ComponentFault::ScratchTooSmall);

  // The writer refuses the same trees, and the decoder says why.
  ComponentTreeModel bad{{{0, 1, 1}, {0, 0, 0}}};
  EXPECT_THROW(EncodeComponentTree(bad), FormatError);
  try {
    DecodeComponentTree(Raw({{0, 1, 0}, {0, 2, 0}}));
    FAIL() << "accepted";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find(ComponentFault::LinkPastEnd), std::string::npos) << e.what();
  }
}

bool Selected(const Loaded& t, uint16_t i) {
  return IsComponentSelected(t.ref, i);
}

TEST(ComponentRules, EffectiveChoiceFollowsEveryAncestor) {
  // root -> A (chosen) -> B (chosen) -> E (chosen)
  //                    -> C (not chosen) -> F (chosen)
  //      -> D (not chosen) -> G (chosen, greyed while D is unticked)
  ComponentTreeModel m;
  uint16_t a = AppendComponent(m, 0, {ComponentChosen, 0, 0, u"A", u""});
  uint16_t b = AppendComponent(m, a, {ComponentChosen, 0, 0, u"B", u""});
  uint16_t c = AppendComponent(m, a, {0, 0, 0, u"C", u""});
  uint16_t e = AppendComponent(m, b, {ComponentChosen, 0, 0, u"E", u""});
  uint16_t f = AppendComponent(m, c, {ComponentChosen, 0, 0, u"F", u""});
  uint16_t d = AppendComponent(m, 0, {0, 0, 0, u"D", u""});
  uint16_t g = AppendComponent(m, d, {ComponentChosen, 0, 0, u"G", u""});
  Loaded t(EncodeComponentTree(m));

  ComputeEffective(t.ref, 0);
  EXPECT_TRUE(Selected(t, a));
  EXPECT_TRUE(Selected(t, b));
  EXPECT_TRUE(Selected(t, e));
  EXPECT_FALSE(Selected(t, c));
  EXPECT_FALSE(Selected(t, f));  // chosen, but its parent C is not
  EXPECT_FALSE(Selected(t, d));
  EXPECT_FALSE(Selected(t, g));
  EXPECT_FALSE(t.ref.Flags(f) & ComponentEffective);
  EXPECT_TRUE(Selected(t, 0));
  EXPECT_TRUE(Selected(t, 200));  // beyond the count: counts as selected

  // Unticking A: everything below loses the effective bit but keeps its own tick.
  t.ref.SetFlags(a, t.ref.Flags(a) & ~ComponentChosen);
  ComputeEffective(t.ref, 0);
  for (uint16_t i : {a, b, c, e, f}) EXPECT_FALSE(Selected(t, i)) << i;
  EXPECT_TRUE(t.ref.Flags(b) & ComponentChosen);
  EXPECT_TRUE(t.ref.Flags(a) & ComponentEffective);  // top level: its ancestors (none) are chosen

  // Ticking A and D again restores B and E, and G under D.
  t.ref.SetFlags(a, t.ref.Flags(a) | ComponentChosen);
  t.ref.SetFlags(d, t.ref.Flags(d) | ComponentChosen);
  ComputeEffective(t.ref, 0);
  EXPECT_TRUE(Selected(t, b));
  EXPECT_TRUE(Selected(t, e));
  EXPECT_TRUE(Selected(t, g));
  EXPECT_FALSE(Selected(t, f));

  // From an unchosen start everything below it is cleared, even deep down.
  ComputeEffective(t.ref, c);
  EXPECT_FALSE(t.ref.Flags(f) & ComponentEffective);
}

TEST(ComponentRules, SubtreeForSizeFigures) {
  ComponentTreeModel m;
  uint16_t a = AppendComponent(m, 0, {ComponentChosen, 0, 0, u"A", u""});
  uint16_t b = AppendComponent(m, a, {ComponentChosen, 0, 0, u"B", u""});
  uint16_t c = AppendComponent(m, a, {0, 0, 0, u"C", u""});
  uint16_t f = AppendComponent(m, c, {ComponentChosen, 0, 0, u"F", u""});
  uint16_t d = AppendComponent(m, 0, {ComponentChosen, 0, 0, u"D", u""});
  Loaded t(EncodeComponentTree(m));
  std::unique_ptr<bool[]> member(new bool[t.ref.count]);
  bool* mem = member.get();

  CollectComponentSubtree(t.ref, a, false, mem);
  EXPECT_TRUE(mem[a] && mem[b] && mem[c] && mem[f]);
  EXPECT_FALSE(mem[d]);  // a sibling is not below A
  EXPECT_FALSE(mem[0]);

  CollectComponentSubtree(t.ref, a, true, mem);
  EXPECT_TRUE(mem[a] && mem[b]);
  EXPECT_FALSE(mem[c]);
  EXPECT_FALSE(mem[f]);  // left out with its unticked parent

  CollectComponentSubtree(t.ref, c, true, mem);  // an unticked component has a ticked size of 0
  for (uint16_t i = 0; i < t.ref.count; ++i) EXPECT_FALSE(mem[i]) << i;
}

TEST(ComponentRules, DeepTreeIsWalkedWithoutRecursion) {
  std::vector<Rec> r{{0, 1, 0}};
  for (unsigned i = 1; i <= kMaxComponentDepth; ++i)
    r.push_back({ComponentChosen, uint16_t(i < kMaxComponentDepth ? i + 1 : 0), 0});
  Loaded t(Raw(r));
  ComputeEffective(t.ref, 0);
  EXPECT_TRUE(Selected(t, kMaxComponentDepth));
  t.ref.SetFlags(1, 0);
  ComputeEffective(t.ref, 0);
  EXPECT_FALSE(Selected(t, kMaxComponentDepth));
}

}  // namespace
