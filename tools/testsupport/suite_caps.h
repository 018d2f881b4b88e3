// Test support: file modes that bind a test running as root.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace suitetest {

// Clears CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the calling thread's
// effective set for the scope (the permitted set keeps them, so they come
// back), so that file modes bind a test that runs as root.
class DacOverrideOff {
public:
  DacOverrideOff()
  {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
    if (!ok_)
      return;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
    std::memcpy(data, saved_, sizeof data);
    for (const unsigned cap : {unsigned(CAP_DAC_OVERRIDE), unsigned(CAP_DAC_READ_SEARCH)})
      data[cap / 32].effective &= ~(1u << (cap % 32));
    ok_ = ::syscall(SYS_capset, &header_, data) == 0;
  }
  ~DacOverrideOff()
  {
    if (ok_)
      (void)::syscall(SYS_capset, &header_, saved_);
  }
  DacOverrideOff(const DacOverrideOff&) = delete;
  DacOverrideOff& operator=(const DacOverrideOff&) = delete;
  bool ok() const { return ok_; }

private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
  bool ok_ = false;
};

}  // namespace suitetest
