#pragma once
// Shared pieces of the BHD5 device tests: archives written to the test's host
// folder and operators that go back to their heap when the test is done.
#include <memory>
#include <string>

#include "engine/io/archive/bnd5/KSBinder5FileDevice.h"
#include "engine/io/archive/bnd5/KSBinder5FileOperator.h"
#include "engine/kernel/allocator/KSNew.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/engine/io/archive/support/Bhd5ImageBuilder.h"

namespace bnd5test {

struct OperatorDeleter {
  void operator()(KSIO::KSFileOperator* op) const { KSIO::KSDestroyFileOperator(op); }
};
using OperatorPtr = std::unique_ptr<KSIO::KSFileOperator, OperatorDeleter>;

struct DeviceDeleter {
  void operator()(KSIO::KSBinder5FileDevice* device) const { KSDeleteObject(device); }
};
using DevicePtr = std::unique_ptr<KSIO::KSBinder5FileDevice, DeviceDeleter>;

inline OperatorPtr OpenEntry(KSIO::KSFileDevice& device, const char16_t* path) {
  KSTX::KSWString text(path, KSGetRuntimeHeapAllocator());
  return OperatorPtr(device.CreateOperator(text, path, nullptr, nullptr, false));
}

class Bnd5Test : public iotest::IoTest {
protected:
  struct Paths {
    std::u16string header;
    std::u16string data;
  };

  // Writes "<name>.bhd5" and "<name>.bdt" into the test's folder.
  Paths Write(const std::string& name, const Bhd5Image& image) {
    MakeFile(name + ".bhd5", std::string(image.header.begin(), image.header.end()));
    MakeFile(name + ".bdt", image.data);
    return {Folder16() + iotest::U16(name + ".bhd5"), Folder16() + iotest::U16(name + ".bdt")};
  }

  DevicePtr Create(const std::string& name, const Bhd5Image& image) {
    const Paths paths = Write(name, image);
    return DevicePtr(KSIO::CreateBinder5Device(paths.header.c_str(), paths.data.c_str(), nullptr));
  }

  bool Mount(const char16_t* mount, const std::string& name, const Bhd5Image& image) {
    const Paths paths = Write(name, image);
    return KSIO::MountBinder5Archive(mount, paths.header.c_str(), paths.data.c_str(), nullptr);
  }
};

} // namespace bnd5test
