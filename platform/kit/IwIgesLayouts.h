#pragma once

// The parameters of the IGES entities that the translator reads, as the IGES format lays them out, for the
// structure check: which of them are numbers and which are counts of the lists that follow.
//
// A layout is a text of tokens separated by spaces, read from the entity's first parameter on:
//   r          a real number
//   i, p       an integer, a pointer (a directory entry, written as an integer)
//   x          a parameter that is no number (a string) or one the translator skips
//   A .. H     a count, an integer kept under that letter; A1 .. H1 one that reads as 1 where it is blank
//   t*k        the token t k times
//   [A ...]    the tokens inside as many times as the count A holds; [A+1 ...] one time more
// Parameters past the layout's end (an entity's back pointers and properties) are not looked at, and a
// layout may end before the entity does where the rest holds no count.

#include <cstdint>

struct IwIgesLayout {
    int type;
    int formFrom, formTo; // the form numbers it applies to
    int selector;         // the value the first parameter must hold (0: any)
    bool numbers;         // the translator translates the entity: its numbers are checked
    const char* parameters;
};

// The layout of an entity of the type and form whose first parameter holds first, or null when the
// translator reads it without counts (or does not know the type).
const IwIgesLayout* iwiges_FindLayout(int64_t type, int64_t form, int64_t first);
