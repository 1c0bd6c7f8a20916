#pragma once

// Input languages of SetIMEMode.
constexpr int English = 0;
constexpr int Korean = 1;

// Switches the desktop's input method to Hangul (Korean) or Latin (English) input where
// one is reachable (fcitx 5, fcitx 4 over D-Bus; IBus through its command), and does
// nothing where none is. Never waits for an answer, so a dialog that calls it on
// showing opens at once. Any other value changes nothing.
void SetIMEMode(int Language);
