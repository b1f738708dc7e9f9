#pragma once
// Intrusive ordered sets: an element inherits one IntrusiveSetHook<Tag> per set it can be
// in and is linked into a red-black tree without any allocation. The hook is three words
// (parent with the node colour in bit 0, left, right) and unlinks itself when a linked
// element is destroyed. Built on Boost.Intrusive; sets take no locks.
#include <functional>
#include <type_traits>

#include <boost/intrusive/set.hpp>

struct IntrusiveSetDefaultTag {};

template <class Tag>
using IntrusiveSetBoostHook =
    boost::intrusive::set_base_hook<boost::intrusive::tag<Tag>, boost::intrusive::link_mode<boost::intrusive::auto_unlink>,
                                    boost::intrusive::optimize_size<true>>;

// Boost's constructor clears the parent word but keeps its colour bit, which it reads from
// memory never written (a pooled record's block): the colour is set here, so no bit of an
// unlinked hook is undefined when a set asks whether it is linked.
template <class Tag = IntrusiveSetDefaultTag> class IntrusiveSetHook : public IntrusiveSetBoostHook<Tag> {
public:
    IntrusiveSetHook() { SetColour(); }
    // A copy is unlinked, as Boost's is; assignment leaves the links alone.
    IntrusiveSetHook(const IntrusiveSetHook& other) : IntrusiveSetBoostHook<Tag>(other) { SetColour(); }
    IntrusiveSetHook& operator=(const IntrusiveSetHook& other) {
        IntrusiveSetBoostHook<Tag>::operator=(other);
        return *this;
    }

private:
    using Traits = boost::intrusive::rbtree_node_traits<void*, true>;
    void SetColour() { Traits::set_color(this->this_ptr(), Traits::black()); }
};

namespace IntrusiveSetDetail {
template <class T, class Tag, class KeyOf, class Less>
using Options = boost::intrusive::make_set<T, boost::intrusive::base_hook<IntrusiveSetHook<Tag>>,
                                           boost::intrusive::key_of_value<KeyOf>, boost::intrusive::compare<Less>,
                                           boost::intrusive::constant_time_size<false>>;
template <class T, class Tag, class KeyOf, class Less>
using MultiOptions =
    boost::intrusive::make_multiset<T, boost::intrusive::base_hook<IntrusiveSetHook<Tag>>,
                                    boost::intrusive::key_of_value<KeyOf>, boost::intrusive::compare<Less>,
                                    boost::intrusive::constant_time_size<false>>;
} // namespace IntrusiveSetDetail

// Takes element out of whichever set of hook Tag holds it (rebalancing that tree) and
// clears its links. False when it was not linked.
template <class Tag = IntrusiveSetDefaultTag> bool IntrusiveSetUnlinkNode(IntrusiveSetHook<Tag>& hook) {
    if (!hook.is_linked()) return false;
    hook.unlink();
    return true;
}

// A set of unique keys: KeyOf maps an element to its key (KeyOf::type), Less orders keys.
// find(key) and the rest of the Boost.Intrusive set interface are available. size() walks
// the tree (auto-unlinking hooks cannot keep a count).
template <class T, class KeyOf, class Tag = IntrusiveSetDefaultTag, class Less = std::less<typename KeyOf::type>>
class IntrusiveSet : public IntrusiveSetDetail::Options<T, Tag, KeyOf, Less>::type {
public:
    // Links element unless an element with an equal key is present; false (the set
    // unchanged, element not linked) then, or when element is already linked elsewhere.
    bool InsertUnique(T& element) {
        if (static_cast<IntrusiveSetHook<Tag>&>(element).is_linked()) return false;
        return this->insert(element).second;
    }
    static bool UnlinkNode(T& element) { return IntrusiveSetUnlinkNode<Tag>(element); }
};

// The same, keeping elements with equal keys (after the equal ones already present).
template <class T, class KeyOf, class Tag = IntrusiveSetDefaultTag, class Less = std::less<typename KeyOf::type>>
class IntrusiveMultiSet : public IntrusiveSetDetail::MultiOptions<T, Tag, KeyOf, Less>::type {
public:
    // False when element is already linked.
    bool Insert(T& element) {
        if (static_cast<IntrusiveSetHook<Tag>&>(element).is_linked()) return false;
        this->insert(element);
        return true;
    }
    static bool UnlinkNode(T& element) { return IntrusiveSetUnlinkNode<Tag>(element); }
};
