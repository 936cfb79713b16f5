#pragma once

// How a long send ended: the whole text went out, the device failed, or the user
// stopped it before the text was out.
enum class TLongSendResult { Sent, Failed, Cancelled };
