#pragma once

// Margins shared by the window's pages, in pixels.
inline constexpr int WindowMargin = 5;
inline constexpr int PageMargin = 5;
inline constexpr int GroupMarginLeft = 10;
inline constexpr int GroupMarginTop = 10; // below the group's title, which Qt places itself
inline constexpr int GroupMarginRight = 10;
inline constexpr int GroupMarginBottom = 10;
inline constexpr int StatusBarHeight = 19;
inline constexpr int InitialClientWidth = 625;
