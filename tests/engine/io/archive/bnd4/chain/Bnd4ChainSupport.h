#pragma once
// Builds the reader chain for one entry of an image the way the archive
// operator does: a head, then the digest, cipher and decompression stages
// the entry's flags ask for.
#include <memory>
#include <string>

#include "engine/io/archive/bnd4/chain/KSBinder4CipherDataReader.h"
#include "engine/io/archive/bnd4/chain/KSBinder4DecompressionDataReader.h"
#include "engine/io/archive/bnd4/image/KSBinder4EntryInfo.h"
#include "engine/io/archive/bnd4/chain/KSBinder4MD5DataReader.h"
#include "engine/io/archive/bnd4/chain/KSBinder4MemoryDataReader.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "tests/engine/io/archive/support/Bnd4EntryEncoder.h"

namespace bnd4test {

inline const std::string kChainKey = "0123456789abcdef";

struct Bnd4Chain {
  std::unique_ptr<KSIO::KSBinder4DataReaderBase> head;
  std::unique_ptr<KSIO::KSBinder4MD5DataReader> md5;
  std::unique_ptr<KSIO::KSBinder4CipherDataReader> cipher;
  std::unique_ptr<KSIO::KSBinder4DecompressionDataReader> inflate;
  KSIO::KSBinder4EntryInfo entry;

  // Takes the head; links the stages for the entry and opens the entry.
  bool Build(std::unique_ptr<KSIO::KSBinder4DataReaderBase> newHead, const KSIO::KSBinder4EntryInfo& view,
             const std::string& key = kChainKey) {
    head = std::move(newHead);
    entry = view;
    KSKR::KSAllocator* allocator = KSGetRuntimeHeapAllocator();
    if (entry.HasDigest()) md5 = std::make_unique<KSIO::KSBinder4MD5DataReader>(allocator);
    if (entry.IsEncrypted())
      cipher =
          std::make_unique<KSIO::KSBinder4CipherDataReader>(key.data(), static_cast<uint32_t>(key.size()), allocator);
    if (entry.IsCompressed()) inflate = std::make_unique<KSIO::KSBinder4DecompressionDataReader>(allocator);
    if (cipher && inflate) cipher->SetNext(inflate.get());
    if (md5) md5->SetNext(cipher ? static_cast<KSIO::KSBinder4DataReaderBase*>(cipher.get()) : inflate.get());
    KSIO::KSBinder4DataReaderBase* first = md5      ? static_cast<KSIO::KSBinder4DataReaderBase*>(md5.get())
                                           : cipher ? static_cast<KSIO::KSBinder4DataReaderBase*>(cipher.get())
                                                    : inflate.get();
    head->SetNext(first);
    return head->OpenEntry(&entry);
  }

  bool Open(bool raw = false) {
    const int64_t begin = static_cast<int64_t>(entry.GetDataOffset64());
    return head->OpenRange(begin, begin + static_cast<int64_t>(entry.GetSize()), false, raw);
  }

  // Reads until the chain delivers nothing; -1 on an error.
  std::string ReadAll(uint64_t piece = 7) {
    std::string out;
    std::string buffer(piece, '\0');
    for (;;) {
      const int32_t count = head->Read(buffer.data(), piece);
      if (count < 0) return "<error>";
      if (count == 0) break;
      out.append(buffer.data(), static_cast<size_t>(count));
    }
    return out;
  }

  // The stages go before the head's entry view does.
  ~Bnd4Chain() {
    if (head) head->CloseEntry();
  }
};

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline std::string Text(uint32_t size) {
  std::string text;
  for (uint32_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i) + " of the entry; ";
  text.resize(size);
  return text;
}

} // namespace bnd4test
