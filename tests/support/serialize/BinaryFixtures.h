#pragma once
// Binary archives written by hand from the format's tables, one per version
// the reader accepts, for the reader's tests and the fuzz seeds. Their roots
// are classes of BinaryTestGraph.h.
#include <initializer_list>
#include <string_view>

#include "tests/support/serialize/BinaryDocument.h"

namespace sztest {

// A 3.1 header (magic with its pad byte, counts, names) as the saver writes it.
inline ByteBuilder Header31(std::initializer_list<std::string_view> names, uint32_t ids = 0, bool big = false,
                            uint32_t heap = 0) {
  ByteBuilder b(big);
  b.Raw("KSsE").U8(1).U16(3).U16(1).U32(heap).U32(0).U32(ids).U16(static_cast<uint16_t>(names.size()));
  for (std::string_view name : names)
    b.HeaderName(name);
  return b;
}

// Version 1.0: a shelf whose first pointer names a derived class (with a null
// child under a name) and whose second is null without a name.
inline Bytes Version1Shelf() {
  ByteBuilder b;
  b.Raw("KSSe").Name1(u"SzShelf").U32(1).Name1(u"KSVector").U32(2);
  b.Name1(u"SzBigLeaf").U32(1).Name1(u"SzBigLeaf").U32(2).U32(7).Name1(u"KSString").U32(0).U64(3);
  b.Name1(u"SzLeaf").U32(0); // the child pointer: null under a name
  b.U32(0);                  // the second vector element: no name, no id
  return b.Get();
}

// Version 2.0: the second and third pointers of a vector carry no type index.
inline Bytes Version20Shelf() {
  ByteBuilder b;
  b.Raw("KSSE").U16(2).U16(0).U16(4);
  b.HeaderName("SzShelf").HeaderName("KSVector").HeaderName("SzLeaf").HeaderName("KSString");
  b.U16(1).U32(1).U16(2).U32(3);
  b.U16(3).U32(1).U16(3).U32(2).U32(7).U16(4).U32(1).U16(u'x'); // typed pointer and its object
  b.U32(2).U16(3).U32(2).U32(8).U16(4).U32(0);                  // implicit type, new object
  b.U32(1);                                                     // implicit type, the first object again
  return b.Get();
}

// Version 2.3: a blob whose byte vector is one raw buffer.
inline Bytes Version23Blob() {
  ByteBuilder b;
  b.Raw("KSSE").U16(2).U16(3).U32(0).U32(0).U32(1).U16(2).HeaderName("SzBlob").HeaderName("KSVector");
  b.U16(1).U32(1).U16(2).U32(3).Raw("\x09\x08\x07").U16(2).U32(2).U32(10).U32(20);
  return b.Get();
}

// A 3.1 shelf of two leaves; the first carries three bytes this reader does
// not know, the second's stored size is smaller than its content.
inline Bytes Shelf31(bool big) {
  ByteBuilder b = Header31({"SzShelf", "KSVector", "SzLeaf", "KSString"}, 3, big);
  b.U16(1).U32(1).U32(10 + 6 + (6 + 23) + (6 + 20));
  b.U16(2).U32(2);
  b.U16(3).U32(1).U16(3).U32(2).U32(23).U32(7).U16(4).U32(0).Raw("zzz");
  b.U16(3).U32(2).U16(3).U32(2).U32(5).U32(8).U16(4).U32(0);
  return b.Get();
}

} // namespace sztest
