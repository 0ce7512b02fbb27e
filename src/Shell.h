// Every duty a shell has, on one page. A shell is the platform side of the program:
// it implements the interfaces below and hands them to RunSpacelet (Spacelet.h) in a
// ProgramPlatform. Every rule above them lives in the core; a shell answers questions
// and carries out requests, and lets no exception out of a platform callback (events
// go through FormEvents, whose methods dispatch through the application).
//
// The application and its loop (forms/Devices.h, forms/Events.h)
//   AppDevice     the application's title; modal message boxes (About, Error); no
//                 taskbar button or task-switcher entry; the quit request (exit 0).
//   MessageLoop   delivers Shown() before the window is first visible, then the
//                 window's events one at a time until the quit request is taken.
//
// The main window (forms/Devices.h, placement/Placement.h)
//   FormDevice    caption text; kept above others; the About item in the window menu
//                 (or elsewhere where that menu cannot be extended); the Close
//                 button's bounds; repainting part of the client area.
//   PlacedWindow  (part of FormDevice) the outer height with the frame; moving the
//                 frame's top and left edges on the primary display.
//   FormEvents    what the shell delivers to the window (forms/Events.h): shown, timer
//                 tick, double-click in client coordinates, Close button, system
//                 command, close request, and the client image to paint.
//
// Time and painting (forms/Devices.h)
//   TimerDevice   ticks every interval, the first a full interval after the start;
//                 false when no timer is left.
//   PaintDevice   the gauge and label text as a mask in the window's bold font; the
//                 face and highlight colours.
//
// The desktop (placement/Placement.h)
//   DesktopFacts  the taskbar's rectangle (by title rule) and the primary display's
//                 size; either the version numbers and the two desktop-library probes,
//                 or the desktop's own answers to what they decide (keep the window
//                 above; the taskbar correction).
//
// The run (report/VolumeChannel.h, report/VolumeWire.h, report/ViewChoice.h)
//   VolumeChannel one reading (total, free, total, free) of the current directory's
//                 volume, asked of a helper process started with the channel, where a
//                 drive that hangs cannot hold the window; its answers awaited until a
//                 deadline, each a byte count or the system's reason; a helper that
//                 went away told apart; a monotonic clock. Both shells' helpers speak
//                 VolumeWire.h.
//   LaunchInfo    the first argument, the executable's file name and the file names
//                 that select the used view.
//
// The layout (forms/Layout.h): the window's sizes, scaled for the display's resolution
// before the window is created.
#pragma once

#include "forms/Devices.h"
#include "forms/Events.h"
#include "forms/Layout.h"
#include "placement/Placement.h"
#include "report/DiskFigures.h"
#include "report/ViewChoice.h"
