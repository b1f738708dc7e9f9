#pragma once
// A deterministic automaton over words: states by name, each with transitions keyed by word
// class and an optional entry action. A classifier, when set, gives each fed word its
// class; otherwise a word is its own class. Main thread only.
#include "core/String.h"
#include "meta/Map.h"

template <class T> class DFA {
public:
    using Classifier = void (*)(const T& word, T& wordClass, void* userData);
    using OnEnter = void (*)(const T& word, void* userData);

    template <class U> struct State {
        Map<U, U> mTransitions; // word class -> next state's name (case-sensitive)
        U mName;
        bool mbAccepting = false;
        OnEnter mpOnEnter = nullptr;
    };

    Map<T, State<T>> mStates;
    T mCurrentState;
    T mStartState;
    bool mbAccepting = false;
    void* mpUserData = nullptr;
    Classifier mpClassifier = nullptr;

    // A state of an existing name is left as it is.
    void AddState(const T& name, bool accepting, OnEnter onEnter) {
        if (mStates.find(name) != mStates.end()) return;
        State<T>& s = mStates[name];
        s.mName = name;
        s.mbAccepting = accepting;
        s.mpOnEnter = onEnter;
    }
    // Replaces an earlier transition of the same class; false when from does not exist.
    bool AddTransition(const T& from, const T& wordClass, const T& to) {
        auto it = mStates.find(from);
        if (it == mStates.end()) return false;
        it->second.mTransitions[wordClass] = to;
        return true;
    }
    // One step; a word without a transition (or a missing current or target state) leaves
    // the state unchanged and answers false.
    bool Feed(const T& word) {
        auto cur = mStates.find(mCurrentState);
        if (cur == mStates.end()) return false;
        T wordClass = word;
        if (mpClassifier) {
            wordClass = T();
            mpClassifier(word, wordClass, mpUserData);
        }
        auto tr = cur->second.mTransitions.find(wordClass);
        if (tr == cur->second.mTransitions.end()) return false;
        auto target = mStates.find(tr->second);
        if (target == mStates.end()) return false;
        mCurrentState = target->second.mName;
        mbAccepting = target->second.mbAccepting;
        if (target->second.mpOnEnter) target->second.mpOnEnter(word, mpUserData);
        return true;
    }
};
