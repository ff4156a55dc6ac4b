// The title animation: drifting bands, the frame loop, the closing curtain.
#pragma once

void ScrollBands();   // every band row rotated 5 pixels, neighbouring groups opposite ways
void ComposeFrame();  // WorkBuffer := picture, its colour 0 below row 0 showing the bands
void RunFrames();     // frames until the fade after the first keystroke has run out
void CloseScene();    // clouds to black, hold, then the curtain wipe
