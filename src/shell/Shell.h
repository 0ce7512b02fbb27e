// Every duty a shell has, on one page. A shell is the platform side of the program:
// it implements the interfaces of this folder and hands them to RunSpacelet
// (Spacelet.h) in a ProgramPlatform. Every rule above them lives in the core; a shell
// answers questions and carries out requests, and lets no exception out of a platform
// callback (events go through FormEvents, whose methods dispatch through the
// application).
//
// The application and its loop (Devices.h, Events.h)
//   AppDevice     the application's title; modal message boxes (About, Error); no
//                 taskbar button or task-switcher entry; the quit request (exit 0).
//   MessageLoop   delivers Shown() before the window is first visible, then the
//                 window's events one at a time until the quit request is taken.
//
// The main window (Devices.h, Events.h)
//   FormDevice    caption text; kept above others; the About item in the window menu
//                 (or elsewhere where that menu cannot be extended); the Close
//                 button's caption and bounds; repainting part of the client area;
//                 telling assistive technologies the gauge's value changed.
//   PlacedWindow  (part of FormDevice) the outer height with the frame; moving the
//                 frame's top and left edges on the primary display.
//   FormEvents    what the shell delivers to the window: shown, timer tick,
//                 double-click in client coordinates, Close button, system command,
//                 close request; the client image to paint; the gauge's
//                 AccessibleFacts and the window's name for assistive technologies.
//
// Time and painting (Devices.h)
//   TimerDevice   ticks every interval, the first a full interval after the start;
//                 false when no timer is left.
//   PaintDevice   the gauge and label text as a mask in the window's bold font; the
//                 face and highlight colours.
//
// The desktop (Desktop.h)
//   DesktopFacts  the taskbar's rectangle (by title rule) and the primary display's
//                 size; either the version numbers and the two desktop-library probes,
//                 or the desktop's own answers to what they decide (keep the window
//                 above; the taskbar correction).
//
// The run (VolumeChannel.h, VolumeWire.h, VolumeService.h, Launch.h)
//   VolumeChannel one reading (total, free, total, free) of the current directory's
//                 volume, asked of a helper process started with the channel, where a
//                 drive that hangs cannot hold the window; its answers awaited until a
//                 deadline, each a byte count or the system's reason; a helper that
//                 went away told apart; a monotonic clock. Both shells' helpers speak
//                 VolumeWire.h and run its one loop, ServeVolumeQueries.
//   LaunchInfo    the first argument, the executable's file name and the file names
//                 that select the used view.
//
// What a shell takes from the core rather than working out itself:
//   Spacelet.h                ProgramPlatform and RunSpacelet, the whole run.
//   forms/Layout.h            ScaledLayout: the window's sizes for the display's
//                             resolution, worked out before the window is created.
//   forms/CaptionStrip.h      the caption and close box a window without a window
//                             manager's frame draws itself.
//   placement/Placement.h     TaskbarFromWorkArea, where no taskbar window says which
//                             edge it reserves.
//   report/ViewChoice.h       the used view's file names (kWindowsUsedViewNames,
//                             kUnixUsedViewNames), FirstArgumentOf and FileNameOf.
#pragma once

#include "shell/Desktop.h"
#include "shell/Devices.h"
#include "shell/Events.h"
#include "shell/Launch.h"
#include "shell/VolumeChannel.h"
#include "shell/VolumeService.h"
#include "shell/VolumeWire.h"
