#pragma once
// Assigns a value to itself through a second name, so that tests of self-assignment
// compile without the compilers' warning about the plain `x = x`.

namespace test {

template <class T> void AssignToItself(T& value) {
    T& alias = value;
    value = alias;
}

} // namespace test
