#pragma once
// The chunked data library's byte strings: CFBaseString holds code page 932
// text in a library block sized exactly to its contents; CFString adds the
// searches and case changes that step over double-byte characters and the
// path operations of the library's file streams. Every operation stays
// inside the string's storage whatever position or count it is given:
// positions are clamped to the text and negative counts take nothing.
// One thread at a time per string.
#include <cstdarg>
#include <cstdint>

namespace BWLibBin {

template <class T> class CFBaseString {
public:
  CFBaseString();
  CFBaseString(const CFBaseString& other);
  virtual ~CFBaseString();

  CFBaseString& operator=(const CFBaseString& other) { return Assign(other); }
  CFBaseString& operator=(T character) { return Assign(character); }
  CFBaseString& operator=(const T* text) { return Assign(text); }
  CFBaseString& operator+=(const CFBaseString& other) { return Append(other); }
  CFBaseString& operator+=(T character) { return Append(character); }
  CFBaseString& operator+=(const T* text) { return Append(text); }

  CFBaseString& Assign(const CFBaseString& other);
  CFBaseString& Assign(T character);
  CFBaseString& Assign(const T* text);
  CFBaseString& Assign(const T* bytes, int32_t count);
  CFBaseString& Append(const CFBaseString& other);
  CFBaseString& Append(T character);
  CFBaseString& Append(const T* text);
  CFBaseString& Append(const T* bytes, int32_t count);

  int32_t GetLength() const { return length_; }
  int32_t GetCapacity() const { return capacity_; }
  const T* GetData() const { return text_; }
  // The byte at the index as an unsigned value; 0 outside the text.
  uint32_t GetAt(int32_t index) const;
  // The last byte; 0 for the empty string.
  uint32_t GetLast() const;

  // -1, 0 or 1: this string against the bytes, as unsigned bytes, the shorter
  // one smaller when one is a prefix of the other.
  int32_t Compare(const T* bytes, int32_t count) const;
  int32_t Compare(const CFBaseString& other) const { return Compare(other.text_, other.length_); }

  void Reserve(int32_t n, int32_t mode);
  void SetLength(int32_t n);
  void Insert(int32_t position, const T* bytes, int32_t count);
  void Insert(int32_t position, const T* text);
  CFBaseString Mid(int32_t position, int32_t count) const;
  CFBaseString Mid(int32_t position) const;
  void Replace(const T* find, int32_t findCount, const T* replacement, int32_t replacementCount);
  void Replace(const T* find, const T* replacement);
  void TrimLeft();
  void TrimRight();
  void PadWithTabs(int32_t column, int32_t tabWidth);
  // printf conventions; a formatting error leaves the string unchanged.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatList(const char* format, va_list arguments);
  void SetHex(const void* bytes, int32_t count);
  void SetHexSpaced(const void* bytes, int32_t count);

  virtual int32_t Find(const T* bytes, int32_t count, int32_t start) const;
  virtual int32_t FindChar(T character, int32_t start) const;
  virtual int32_t ReverseFindChar(T character) const;

  void EucToSjis();
  void SjisToJis();
  // Drive ("X:"), directory (through the last "\" or "/"), file name and
  // extension (from the last dot of the name); any output may be null.
  // Separators are never taken from inside a double-byte character.
  void SplitPath(CFBaseString* drive, CFBaseString* directory, CFBaseString* fileName, CFBaseString* extension) const;
  CFBaseString GetDrive() const;
  CFBaseString GetDriveDirectory() const;
  CFBaseString GetFileName() const;
  CFBaseString GetExtension() const;
  CFBaseString GetDirectory() const;
  // Empty when the path cannot be resolved or its full form and terminator
  // do not fit in 260 bytes.
  CFBaseString GetFullPath() const;
  CFBaseString JoinDirectory(const T* name) const;

protected:
  // Grows the buffer to hold exactly n characters, keeping the text.
  void GrowTo(int32_t n);
  T* MutableData() { return text_; }

private:
  T* text_;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
  int32_t mode_ = 0;
};

extern template class CFBaseString<char>;

class CFString : public CFBaseString<char> {
public:
  CFString() = default;
  CFString(const CFBaseString<char>& other) : CFBaseString<char>(other) {}
  CFString(const CFString& other) = default;
  explicit CFString(char character) { Assign(character); }
  CFString(const char* text) { Assign(text); }
  ~CFString() override;

  CFString& operator=(const CFString& other) {
    Assign(other);
    return *this;
  }
  using CFBaseString<char>::operator=;

  // A writable pointer to the character at the index (the terminator at the
  // length); null outside the text.
  char* GetBuffer(int32_t index);

  // Searches that never match inside a double-byte character: a lead byte
  // that is not the first searched byte is stepped over with its trail byte.
  int32_t Find(const char* bytes, int32_t count, int32_t start) const override;
  int32_t FindChar(char character, int32_t start) const override;
  virtual int32_t FindText(const char* text, int32_t start) const;
  int32_t Find(const CFBaseString<char>& other, int32_t start) const {
    return Find(other.GetData(), other.GetLength(), start);
  }

  CFString Mid(int32_t position, int32_t count) const { return CFBaseString<char>::Mid(position, count); }
  CFString Mid(int32_t position) const { return CFBaseString<char>::Mid(position); }
  // Only A-Z (a-z) change; trail bytes of double-byte characters never do.
  CFString ToLower() const;
  CFString ToUpper() const;
};

CFString operator+(const CFBaseString<char>& left, const CFBaseString<char>& right);
CFString operator+(const CFBaseString<char>& left, char right);
CFString operator+(char left, const CFBaseString<char>& right);
CFString operator+(const CFBaseString<char>& left, const char* right);
CFString operator+(const char* left, const CFBaseString<char>& right);

// Comparisons of a string with a string, a character or a zero-terminated
// text, either operand on the left.
int32_t CompareOperands(const CFBaseString<char>& left, const char* right, int32_t rightCount);
int32_t CompareOperands(const char* left, int32_t leftCount, const CFBaseString<char>& right);

#define BWLIBBIN_STRING_COMPARISONS(op)                                                                                \
  inline bool operator op(const CFBaseString<char>& a, const CFBaseString<char>& b) { return a.Compare(b) op 0; }      \
  inline bool operator op(const CFBaseString<char>& a, char b) { return CompareOperands(a, &b, 1) op 0; }              \
  inline bool operator op(char a, const CFBaseString<char>& b) { return CompareOperands(&a, 1, b) op 0; }              \
  inline bool operator op(const CFBaseString<char>& a, const char* b) { return CompareOperands(a, b, -1) op 0; }       \
  inline bool operator op(const char* a, const CFBaseString<char>& b) { return CompareOperands(a, -1, b) op 0; }
BWLIBBIN_STRING_COMPARISONS(==)
BWLIBBIN_STRING_COMPARISONS(!=)
BWLIBBIN_STRING_COMPARISONS(<)
BWLIBBIN_STRING_COMPARISONS(<=)
BWLIBBIN_STRING_COMPARISONS(>)
BWLIBBIN_STRING_COMPARISONS(>=)
#undef BWLIBBIN_STRING_COMPARISONS

} // namespace BWLibBin
