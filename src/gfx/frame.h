// The bracket around every drawn frame: the begin side deals with a lost
// device and opens the scene, the end side flushes, closes the scene and
// presents.
#pragma once

#include <cstdint>

bool Start_Frame();
bool End_Frame(bool present);
void Display_BeginScene();
void Display_EndScene();
bool Display_Present();
int Display_SceneDepth();
void Display_SetSceneDepth(int depth);
// How long the last present took, in microseconds.
int64_t Display_PresentTime();
// Marks the device lost, so that the next frame begin resets it (a device on
// this platform is never lost by itself; this keeps the reset path in use).
void Display_MarkDeviceLost();
