// Classes of the widgets a program names, as bits: the interpreter side's copy
// of the registry (gui_mirror.h) records them, and rows of the operation
// table name the classes they create or need.
#pragma once

enum WidgetClass : unsigned {
    wWINDOW = 1u << 0,  // a window's root view
    wVIEW = 1u << 1,    // a drawing view
    wBOXVIEW = 1u << 2,
    wBUTTON = 1u << 3,
    wCHECKBOX = 1u << 4,
    wRADIOBUTTON = 1u << 5,
    wTEXTCONTROL = 1u << 6,
    wSLIDER = 1u << 7,
    wCOLORCONTROL = 1u << 8,
    wTEXT = 1u << 9,
    wTEXTURL = 1u << 10,
    wSPINCONTROL = 1u << 11,
    wCALENDAR = 1u << 12,
    wPICTUREBUTTON = 1u << 13,
    wPICTURECHECKBOX = 1u << 14,
    // Containers (their pages and panes are views: wVIEW)
    wTABVIEW = 1u << 24,
    wSTACKVIEW = 1u << 25,
    wSPLITVIEW = 1u << 26,
    wSCROLLVIEW = 1u << 27,
    wLISTBOX = 1u << 15,
    wDROPBOX = 1u << 16,
    wTREEBOX = 1u << 17,
    wCOLUMNBOX = 1u << 18,
    wTEXTEDIT = 1u << 19,
    wOTHER = 1u << 31,  // anything a later family adds before it has a bit
};

// Views entered in the registry: they can hold widgets.
constexpr unsigned wREGISTERED = wWINDOW | wVIEW | wBOXVIEW;
// Views that keep a display list (OrvView); a box view holds widgets only.
constexpr unsigned wDRAWING = wWINDOW | wVIEW;
// Controls in the narrow sense: they have a label, a value and an enabled state.
constexpr unsigned wCONTROLS = wBUTTON | wCHECKBOX | wRADIOBUTTON | wTEXTCONTROL | wSLIDER | wCOLORCONTROL |
                               wSPINCONTROL | wCALENDAR | wPICTUREBUTTON | wPICTURECHECKBOX;
