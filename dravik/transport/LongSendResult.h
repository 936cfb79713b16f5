#pragma once

// How a long send ended: the whole text went out, the device failed before any of it
// went out or after part of it had (the cutter may then hold part of a command), or
// the user stopped it before the text was out.
enum class TLongSendResult { Sent, Failed, BrokenOff, Cancelled };
