// The six elements the renderer draws, with their built-in radius (in
// ångströms) and colour; the atomic attribute file may change them per run.
// Not molecule/element_data.cpp: the classic pictures are made with these.
#pragma once

#include <array>

#include "classic/scene/types.h"

namespace vexil {

struct Element {
    int16_t atomic_number;
    double radius;
    Color color;
};

inline constexpr int kNumElements = 6;

inline constexpr std::array<Element, kNumElements> kBuiltinElements = {{
    {1, 0.34, {0.925, 0.847, 0.533}},   // hydrogen
    {6, 0.45, {0.435, 0.447, 0.902}},   // carbon
    {7, 0.42, {0.306, 0.886, 0.553}},   // nitrogen
    {8, 0.39, {0.886, 0.306, 0.741}},   // oxygen
    {15, 0.5, {0.0, 1.0, 1.0}},         // phosphorus
    {16, 0.49, {0.941, 0.325, 0.325}},  // sulfur
}};

inline constexpr bool is_drawn_element(int atomic_number) {
    for (const Element& e : kBuiltinElements)
        if (e.atomic_number == atomic_number) return true;
    return false;
}

}  // namespace vexil
