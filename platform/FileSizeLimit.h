#pragma once

namespace plat {

// A write past the process's file-size limit (ulimit -f) would end the process at that
// write, without a word and with whatever it held unsaved. From this call on such a
// write fails with EFBIG instead, as one on a full disk fails, and the writer reports
// it as it reports a full disk. Called first thing by each program.
void FailWritesPastFileSizeLimit();

} // namespace plat
