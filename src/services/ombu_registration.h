// The registrations and queries that the "Ombu.." group's files share.
#pragma once

// The achievement, leaderboard and cloud names.
void Ombu_RegisterAchievementFunctions();
// The names of other platforms, social networks, ads and devices, with their
// fixed answers.
void Ombu_RegisterOtherPlatformFunctions();
// The store: its records, its event lock and its 15 names.
void IAP_Init();
// The information map of os_get_info: the id of a new ds_map with the five
// entries of adapter 0, the graphics device's; empty without a device.
double Display_AddAdapterInfo();
// os_is_paused: set for the one step after the window lost the activation.
bool Ombu_IsPaused();
// Opens the URL in the desktop's browser: 0 launched, 1 failed (the reason on
// the diagnostic console and "Could not launch openUrl" reported).
double Platform_OpenURL(const char* url);
