#pragma once
// Letter keys under Dear ImGui 1.86, which names no letters among its keys:
// defined in UiKit.cpp beside functionKeyPressed, read by GLFW key code.

// A letter key ('A'..'Z', either case) went down this frame; other characters give false.
bool letterKeyPressed(char letter, bool repeat = false);
