#pragma once

// How a long send ended: the whole text went out; it failed (the device could not be
// opened, failed or took nothing in time) with every command that went out whole, maybe
// none; it ended partway through a command, whoever stopped it, so that the cutter may
// hold part of that command; or the user stopped it between two commands.
enum class TLongSendResult { Sent, Failed, BrokenOff, Cancelled };
