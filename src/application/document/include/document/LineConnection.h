#pragma once
// The inspection-system connection of the line: connecting, the scan messages that the client
// library's receive thread posts to the main frame, and the program-wide tool flag that blocks
// connecting.

#include "afx/UiServices.h"

#include <cstdint>

// Posted to the main frame with wParam 0 and lParam the value the connecting document registered (its
// serial number); the main frame hands them to that document while it is open.
inline constexpr UINT WM_QVT_SCAN_COMPLETE = WM_USER + 10;
inline constexpr UINT WM_QVT_SCAN_START = WM_USER + 11;

// 1 while the fiducial tool dialog is up (set and cleared by that dialog).
extern int FiducialToolOpen;

// Connects to the inspection system at the profile's QVT_IP_1..4 unless a connection stands.
// *attempted: 1 when a connect was tried (the caller closes it again when done), else 0.
// Returns 0 when connected, else the client library's result.
int ConnectQvt(int* attempted);

// Makes the region fetches of sensor image processing connect through ConnectQvt.
void InstallRegionFetchConnect();

// The client library's notify function: scan started and scan complete become posted messages that
// carry user. Runs on the library's receive thread; touches no document data.
void QvtNotifyCallback(int event, std::intptr_t user);
