// Visit counts: the ordered map's answers stay right through every way of changing it
// while its flat index names entries (a stale index entry reads freed memory under ASan).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dialog/DlgVisitCountMap.h"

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
