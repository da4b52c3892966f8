#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One grid cell. Colours are 0x00BBGGRR, red in the low byte; 0 is black.
struct Cell {
    std::string Text;
    std::uint32_t Color = 0;
    bool Bold = false;
    bool Itallic = false;
    bool Underlined = false;

    bool isEmpty() const { return Text.empty() && Color == 0 && !Bold && !Itallic && !Underlined; }
    bool operator==(const Cell&) const = default;
};

using Colour = std::uint32_t;

// A cell as the store holds it, read without copying its text. The text stays valid
// until the record it belongs to changes.
struct CellView {
    std::string_view Text;
    Colour Color = 0;
    bool Bold = false;
    bool Itallic = false;
    bool Underlined = false;

    bool isEmpty() const { return Text.empty() && Color == 0 && !Bold && !Itallic && !Underlined; }
    bool operator==(const CellView&) const = default;
    Cell toCell() const { return Cell{std::string(Text), Color, Bold, Itallic, Underlined}; }
};

// Per-channel blend: a/255 of c1 and (255-a)/255 of c2, rounded half to even.
Colour BlendColors(Colour c1, Colour c2, int a);
