// Visit counts: the ordered map's answers stay right through every way of changing it
// while its flat table names entries and holds their counts (a stale slot reads freed memory
// under ASan, or counts on from a count the map no longer holds).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dialog/DlgVisitCountMap.h"
#include "meta/support/MainSection.h"

namespace dlgvisitcountmaptest {

DlgObjID Id(const std::string& text) { return DlgObjID(String(text.c_str())); }

using Model = std::map<std::string, int32_t>;

// Every name's count in the map against the model, then one more visit each on both.
void ExpectCounts(DlgVisitCountMap& counts, Model& model, const std::vector<std::string>& names, const char* what) {
    for (const std::string& name : names) {
        auto it = model.find(name);
        EXPECT_EQ(counts.GetCount(Id(name)), it == model.end() ? 0 : it->second) << what << " " << name;
    }
    for (const std::string& name : names) EXPECT_EQ(counts.AddVisit(Id(name)), ++model[name]) << what << " " << name;
    EXPECT_EQ(counts.size(), model.size()) << what;
    // What is stored is the map's entries: each visit must have reached them.
    const DlgVisitCountMap& stored = counts;
    for (const auto& [name, count] : model) {
        auto it = stored.find(Id(name));
        ASSERT_NE(it, stored.cend()) << what << " " << name;
        EXPECT_EQ(it->second, count) << what << " " << name;
    }
}

TEST(DlgVisitCountMap, CountsStayRightThroughEveryErasingChange) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("node" + std::to_string(i));
    struct Case {
        const char* what;
        // Changes counts (and the model the same way); other is a second indexed map.
        std::function<void(DlgVisitCountMap& counts, DlgVisitCountMap& other, Model& model, const Model& otherModel)> change;
    };
    auto eraseFromModel = [](Model& model, const DlgObjID& id) {
        for (auto it = model.begin(); it != model.end(); ++it)
            if (Id(it->first) == id) return void(model.erase(it));
    };
    const Case cases[] = {
        {"erase by id", [](DlgVisitCountMap& c, DlgVisitCountMap&, Model& m, const Model&) {
             EXPECT_EQ(c.erase(Id("node3")), 1u);
             m.erase("node3");
         }},
        {"erase at an iterator", [&](DlgVisitCountMap& c, DlgVisitCountMap&, Model& m, const Model&) {
             const DlgObjID first = c.begin()->first;
             c.erase(c.begin());
             eraseFromModel(m, first);
         }},
        {"erase a range", [&](DlgVisitCountMap& c, DlgVisitCountMap&, Model& m, const Model&) {
             auto last = std::next(c.begin(), 10);
             std::vector<DlgObjID> gone;
             for (auto it = c.begin(); it != last; ++it) gone.push_back(it->first);
             c.erase(c.begin(), last);
             for (const DlgObjID& id : gone) eraseFromModel(m, id);
         }},
        {"clear", [](DlgVisitCountMap& c, DlgVisitCountMap&, Model& m, const Model&) {
             c.clear();
             m.clear();
         }},
        {"remove by position", [&](DlgVisitCountMap& c, DlgVisitCountMap&, Model& m, const Model&) {
             const DlgObjID second = std::next(c.begin())->first;
             static_cast<ContainerInterface&>(c).RemoveElement(1);
             eraseFromModel(m, second);
         }},
        {"copy assignment", [](DlgVisitCountMap& c, DlgVisitCountMap& o, Model& m, const Model& om) {
             c = o;
             m = om;
         }},
        {"move assignment", [](DlgVisitCountMap& c, DlgVisitCountMap& o, Model& m, const Model& om) {
             c = std::move(o);
             m = om;
         }},
        {"swap", [](DlgVisitCountMap& c, DlgVisitCountMap& o, Model& m, const Model& om) {
             c.swap(o);
             m = om;
         }},
        {"assign entries", [](DlgVisitCountMap& c, DlgVisitCountMap& o, Model& m, const Model& om) {
             EXPECT_TRUE(c.AssignEntries(o));
             m = om;
         }},
        {"move construction", [](DlgVisitCountMap& c, DlgVisitCountMap&, Model& m, const Model&) {
             // The entries leave for another map, which then erases them; the source is
             // left empty (as the standard library leaves a moved-from map).
             DlgVisitCountMap taker(std::move(c));
             taker.clear();
             m.clear();
         }},
    };
    for (const Case& c : cases) {
        DlgVisitCountMap counts;
        DlgVisitCountMap other;
        Model model;
        Model otherModel;
        for (size_t i = 0; i < names.size(); ++i) {
            for (size_t n = 0; n <= i % 3; ++n) {
                counts.AddVisit(Id(names[i]));
                ++model[names[i]];
            }
            if (i % 2) {
                other.AddVisit(Id(names[i]));
                ++otherModel[names[i]];
            }
        }
        for (const std::string& name : names) other.GetCount(Id(name)); // indexed too
        c.change(counts, other, model, otherModel);
        ExpectCounts(counts, model, names, c.what);
        // The other map, where it kept its entries, still answers for them.
        if (std::string(c.what) != "move assignment" && std::string(c.what) != "swap") {
            for (const auto& [name, count] : otherModel) EXPECT_EQ(other.GetCount(Id(name)), count) << c.what;
        }
    }
}

// Every way to write a count other than a visit, each after the table has read the counts:
// one that left the table alone would count on from the old count.
TEST(DlgVisitCountMap, CountsStayRightThroughEveryOtherWriteOfACount) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("node" + std::to_string(i));
    using Change = std::function<void(DlgVisitCountMap&, Model&)>;
    // Sets the count of the entry an access reaches to 50, in the model too.
    auto writeAt = [](auto access) -> Change {
        return [access](DlgVisitCountMap& c, Model& m) {
            int32_t& value = access(c);
            value = 50;
            for (auto& [name, count] : m)
                if (&static_cast<const DlgVisitCountMap&>(c).find(Id(name))->second == &value) count = 50;
        };
    };
    const DlgObjID five = Id("node5");
    auto setFive = [](DlgVisitCountMap&, Model& m) { m["node5"] = 50; };
    auto both = [](Change a, Change b) -> Change {
        return [a, b](DlgVisitCountMap& c, Model& m) { a(c, m), b(c, m); };
    };
    const int32_t fifty = 50;
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"operator[]", both([&](DlgVisitCountMap& c, Model&) { c[five] = 50; }, setFive)},
        {"at", both([&](DlgVisitCountMap& c, Model&) { c.at(five) = 50; }, setFive)},
        {"find", both([&](DlgVisitCountMap& c, Model&) { c.find(five)->second = 50; }, setFive)},
        {"lower bound", both([&](DlgVisitCountMap& c, Model&) { c.lower_bound(five)->second = 50; }, setFive)},
        {"equal range", both([&](DlgVisitCountMap& c, Model&) { c.equal_range(five).first->second = 50; }, setFive)},
        {"insert or assign", both([&](DlgVisitCountMap& c, Model&) { c.insert_or_assign(five, 50); }, setFive)},
        {"insert of a present id", both([&](DlgVisitCountMap& c, Model&) { c.insert({five, 0}).first->second = 50; }, setFive)},
        {"emplace", both([&](DlgVisitCountMap& c, Model&) { c.emplace(five, 0).first->second = 50; }, setFive)},
        {"try emplace", both([&](DlgVisitCountMap& c, Model&) { c.try_emplace(five, 0).first->second = 50; }, setFive)},
        {"emplace with a hint", both([&](DlgVisitCountMap& c, Model&) { c.emplace_hint(c.cend(), five, 0)->second = 50; }, setFive)},
        {"first by begin", writeAt([](DlgVisitCountMap& c) -> int32_t& { return c.begin()->second; })},
        {"last by end", writeAt([](DlgVisitCountMap& c) -> int32_t& { return std::prev(c.end())->second; })},
        {"last by rbegin", writeAt([](DlgVisitCountMap& c) -> int32_t& { return c.rbegin()->second; })},
        {"first by rend", writeAt([](DlgVisitCountMap& c) -> int32_t& { return std::prev(c.rend())->second; })},
        {"after by upper bound", writeAt([&](DlgVisitCountMap& c) -> int32_t& { return c.upper_bound(five)->second; })},
        {"interface element", writeAt([](DlgVisitCountMap& c) -> int32_t& {
             return *static_cast<int32_t*>(static_cast<ContainerInterface&>(c).GetElement(3));
         })},
        {"interface iterator", writeAt([](DlgVisitCountMap& c) -> int32_t& {
             ContainerInterface& ci = c;
             ContainerInterface::Iterator it = ci.CreateIterator();
             ci.IteratorAdvance(it);
             return *static_cast<int32_t*>(ci.GetElementAtIterator(it));
         })},
        {"interface set", both([&](DlgVisitCountMap& c, Model&) {
             static_cast<ContainerInterface&>(c).SetElement(0, &five, &fifty, nullptr);
         }, setFive)},
        {"interface add", both([&](DlgVisitCountMap& c, Model&) {
             static_cast<ContainerInterface&>(c).AddElement(0, &five, &fifty, nullptr);
         }, setFive)},
        {"read from a stream", [&](DlgVisitCountMap& c, Model& m) {
             // A stored map is read into this one: its entries are found or inserted.
             DlgVisitCountMap stored{{five, 50}, {Id("node1"), 9}};
             MetaClassDescription* desc = ::GetMetaClassDescription<DlgVisitCountMap>();
             ASSERT_EQ(ReadSection(&c, desc, MainSectionOf(&stored, desc)), eMetaOp_Succeed);
             m["node5"] = 50;
             m["node1"] = 9;
         }},
    };
    for (const auto& c : cases) {
        DlgVisitCountMap counts;
        Model model;
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t n = 0; n <= i % 3; ++n) {
                counts.AddVisit(Id(names[i]));
                ++model[names[i]];
            }
        c.change(counts, model);
        ExpectCounts(counts, model, names, c.what);
    }
}

// Visits count in the table and reach the entries later: every way of reading the map must
// see the latest visits (one that read the entries as they were would see old counts).
TEST(DlgVisitCountMap, EveryReadSeesTheLatestVisits) {
    using Base = DlgVisitCountMap::Base;
    using Entries = std::vector<std::pair<uint64_t, int32_t>>;
    // The entries as stored, read past every override.
    auto entriesOf = [](const DlgVisitCountMap& m) {
        Entries out;
        for (const auto& [id, count] : static_cast<const Base&>(m)) out.emplace_back(id.Value(), count);
        return out;
    };
    auto walk = [](auto first, auto last) {
        Entries out;
        for (; first != last; ++first) out.emplace_back(first->first.Value(), first->second);
        return out;
    };
    MetaClassDescription* desc = ::GetMetaClassDescription<DlgVisitCountMap>();
    const struct {
        const char* what;
        // What a reader of counts sees; expected holds the same counts, never visited.
        std::function<Entries(DlgVisitCountMap& counts, const DlgVisitCountMap& expected)> read;
    } cases[] = {
        {"const walk", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) {
             const DlgVisitCountMap& k = c;
             return walk(k.begin(), k.end());
         }},
        {"const reverse walk", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) {
             Entries out = walk(c.crbegin(), c.crend());
             std::reverse(out.begin(), out.end());
             return out;
         }},
        {"const look-ups", [&](DlgVisitCountMap& c, const DlgVisitCountMap& e) {
             const DlgVisitCountMap& k = c;
             Entries out;
             for (const auto& [id, count] : static_cast<const Base&>(e)) {
                 (void)count;
                 out.emplace_back(id.Value(), k.at(id));
                 EXPECT_EQ(k.find(id)->second, k.at(id));
                 EXPECT_EQ(k.lower_bound(id)->second, k.equal_range(id).first->second);
             }
             return out;
         }},
        {"mutable walk", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) { return walk(c.begin(), c.end()); }},
        {"comparison", [&](DlgVisitCountMap& c, const DlgVisitCountMap& e) {
             EXPECT_TRUE(c == e);
             EXPECT_FALSE(c != e);
             return entriesOf(e);
         }},
        {"copy", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) { return entriesOf(DlgVisitCountMap(c)); }},
        {"copy assignment", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) {
             DlgVisitCountMap copy;
             copy = c;
             return entriesOf(copy);
         }},
        {"assign entries", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) {
             DlgVisitCountMap copy;
             EXPECT_TRUE(copy.AssignEntries(c));
             return entriesOf(copy);
         }},
        {"move", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) { return entriesOf(DlgVisitCountMap(std::move(c))); }},
        {"move assignment", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) {
             DlgVisitCountMap taker;
             taker = std::move(c);
             return entriesOf(taker);
         }},
        {"swap", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) {
             DlgVisitCountMap taker;
             taker.swap(c);
             return entriesOf(taker);
         }},
        {"stored bytes", [&](DlgVisitCountMap& c, const DlgVisitCountMap& e) {
             DlgVisitCountMap readBack;
             EXPECT_EQ(MainSectionOf(&c, desc), MainSectionOf(const_cast<DlgVisitCountMap*>(&e), desc));
             EXPECT_EQ(ReadSection(&readBack, desc, MainSectionOf(&c, desc)), eMetaOp_Succeed);
             return entriesOf(readBack);
         }},
        {"equivalence", [&](DlgVisitCountMap& c, const DlgVisitCountMap& e) {
             MetaEquivalenceArgs args;
             args.mpOther = &c;
             Meta::PerformOperation(const_cast<DlgVisitCountMap*>(&e), desc, nullptr, MetaOperation_Equivalence, &args);
             EXPECT_TRUE(args.mbEqual);
             return entriesOf(e);
         }},
        {"interface elements", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) {
             ContainerInterface& ci = c;
             Entries out;
             for (int32_t i = 0; i < ci.GetSize(); ++i)
                 out.emplace_back(static_cast<DlgObjID*>(ci.GetKey(i))->Value(), *static_cast<int32_t*>(ci.GetElement(i)));
             return out;
         }},
        {"interface iterator", [&](DlgVisitCountMap& c, const DlgVisitCountMap&) {
             ContainerInterface& ci = c;
             Entries out;
             for (ContainerInterface::Iterator it = ci.CreateIterator(); !ci.IteratorAtEnd(it); ci.IteratorAdvance(it))
                 out.emplace_back(static_cast<DlgObjID*>(ci.GetKeyAtIterator(it))->Value(),
                                  *static_cast<int32_t*>(ci.GetElementAtIterator(it)));
             return out;
         }},
    };
    for (const auto& c : cases) {
        DlgVisitCountMap counts;
        DlgVisitCountMap expected;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 30; ++i) {
                if (i % 3 < round) continue;
                counts.AddVisit(Id("node" + std::to_string(i)));
                static_cast<Base&>(expected)[Id("node" + std::to_string(i))] += 1;
            }
            counts.GetCount(Id("node0")); // a read through the table itself changes nothing
        }
        EXPECT_EQ(c.read(counts, expected), entriesOf(expected)) << c.what;
    }
}

TEST(DlgVisitCountMap, ACopyKeepsNoIndexIntoTheMapItCameFrom) {
    DlgVisitCountMap source;
    for (const char* name : {"a", "b", "c"}) source.AddVisit(Id(name));
    DlgVisitCountMap copy(source);
    EXPECT_EQ(copy.GetCount(Id("b")), 1);
    source.clear();
    EXPECT_EQ(copy.AddVisit(Id("b")), 2);
    EXPECT_EQ(copy.GetCount(Id("a")), 1);
    EXPECT_EQ(source.GetCount(Id("b")), 0);
}

} // namespace dlgvisitcountmaptest
