#pragma once
// What debug text drawing (render/DebugDraw.h) reads of a font, answered from the built-in
// "default.font": its height as the line height, its first texture page, and its glyphs
// with the font's fallback to glyph 0. InstallTextModules makes it DrawString's font source.
class DebugDrawFont;

// The default font's reads; null while "default.font" is missing or does not load.
DebugDrawFont* GetDefaultFontForDebugDraw();
