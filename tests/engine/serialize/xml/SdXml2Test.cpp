// The XML tokenizer on small documents: every event and every message with
// its line and column, the three encodings, input that arrives in odd
// pieces, texts longer than the token buffer and broken markup.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/serialize/XmlEventLog.h"

namespace {

using namespace sztest;

struct Case {
  const char16_t* document;
  const char* events;
};

TEST(SdXml2Test, WellFormedDocumentsGiveTheirEvents) {
  const Case cases[] = {
      {u"<a x='1' y=\"2\"/>", "begin empty(a x=1 y=2) end =ok"},
      {u"<a />", "begin empty(a) end =ok"},
      {u"<a x='1'  />", "begin empty(a x=1) end =ok"},
      {u"<r>&lt;b&gt;&amp;&amp;</r>", "begin start(r) text(<b>&&) close(r) end =ok"},
      {u"<r>&#x41;&#66;&#65601;&#;</r>", "begin start(r) text(ABA\\u0000) close(r) end =ok"},
      {u"<r>   </r>", "begin start(r) close(r) end =ok"},
      {u"<r> a </r>", "begin start(r) text( a ) close(r) end =ok"},
      {u"<r a='&apos;&quot;'><s:t/></r >\r\n", "begin start(r a='\") empty(s:t) close(r) end =ok"},
      {u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r/>", "begin decl(1.0,UTF-16) empty(r) end =ok"},
      {u"<?xml version=\"1.0\"?><r/>", "begin decl(1.0,) empty(r) end =ok"},
      {u"<r><!-- a-b &lt; --></r>", "begin start(r) comment( a-b < ) close(r) end =ok"},
      {u"<r><![CDATA[x&y]z]]></r>", "begin start(r) cdata{ cdata(x&y]z) }cdata close(r) end =ok"},
      {u"<a><b></a>", "begin start(a) start(b) close(a) end =ok"},
  };
  for (const Case& c : cases) {
    const std::u16string document(c.document);
    EXPECT_EQ(Tokenize(document), c.events) << Printable(document.data(), document.size());
  }
  // A zero where a token would start ends the document.
  const std::u16string withZero(u"<r/>\0<junk", 10);
  EXPECT_EQ(Tokenize(withZero), "begin empty(r) end =ok");
}

TEST(SdXml2Test, BrokenMarkupIsReportedWithItsPositionAndParsingResumes) {
  const Case cases[] = {
      {u"<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>",
       "begin error(80000004@1:3 invalid syntax. '!' cannot use at first.) text(]>) start(r) "
       "error(80000004@1:37 Unrecognized entity name after & - (should be lt, gt, amp, apos, or quot).) close(r) "
       "end =ok"},
      {u"<r>&abcdefgh</r>", "begin start(r) error(80000004@1:13 Expected terminating ';' for entity reference.) "
                            "close(r) end =ok"},
      {u"<r>&#x4g;&#1a;</r>",
       "begin start(r) error(80000004@1:10 Expected hex digit as part of '&#x' escape sequence.) "
       "error(80000004@1:15 Expected decimal digit as part of '&#' escape sequence.) close(r) end =ok"},
      {u"<r><!-- open", "begin start(r) error(80000003@1:8 invalid eof. expected '-->') end =ok"},
      {u"<r><![CDATA[open", "begin start(r) cdata{ error(80000003@1:13 unexpected EOF. expected ']]>'.) end =ok"},
      {u"<r a='1", "begin error(80000004@1:7 Total element tag size may not be more than 2048 characters.) end =ok"},
      {u"<1/>", "begin error(80000004@1:2 Names must start with an alphabetic character or '_' or ':'.) "
                "error(80000003@1:2 unexpected EOF. expected '<'.) end =ok"},
      {u"<r a 1/>", "begin error(80000004@1:6 Expecting '=' character after attribute name.) "
                    "error(80000003@1:6 unexpected EOF. expected '<'.) end =ok"},
      {u"<r a=1/><s/>", "begin error(80000004@1:6 Attribute values must be enclosed in quotes.) text(1/>) "
                        "empty(s) end =ok"},
      {u"<r/ ><s/>", "begin error(80000004@1:4 invalid syntax. expected '>') text( >) empty(s) end =ok"},
      {u"<r>tail</r>tail", "begin start(r) text(tail) close(r) error(80000003@1:12 unexpected EOF. expected '<'.) "
                           "end =ok"},
      {u"<?xml vers=\"1\"?><r/>",
       "begin error(80000004@1:11 invalide syntax. expected 'version'.) text(=\"1\"?>) empty(r) end =ok"},
      {u"<?xml ?><r/>", "begin error(80000004@1:7 invalid syntax. expected 'version'.) empty(r) end =ok"},
      {u"<? xmm version=\"1\"?><r/>",
       "begin error(80000004@1:6 invalide syntax. expected 'xml'.) text(m version=\"1\"?>) empty(r) end =ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokenize(c.document), c.events) << Printable(c.document, std::char_traits<char16_t>::length(c.document));
  }
}

TEST(SdXml2Test, ThirtyTwoAttributesAreTheLimit) {
  std::u16string tag = u"<r";
  for (int i = 0; i < 32; ++i)
    tag += u" a" + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u"='v'";
  EXPECT_NE(Tokenize(tag + u"/>").find("empty(r a"), std::string::npos);
  const std::string refused = Tokenize(tag + u" z='v'/>");
  EXPECT_NE(refused.find("Elements may not have more than 32 attributes."), std::string::npos) << refused;
  EXPECT_EQ(refused.find("empty("), std::string::npos);
}

TEST(SdXml2Test, EncodingsAndPieceSizesGiveTheSameEvents) {
  const std::u16string document = u"<?xml version=\"1.0\"?>\r\n<r k='&#x3b1;'>\x3b2 &amp;<e/><!--c--></r>";
  const std::string expected =
      "begin decl(1.0,) start(r k=\\u03b1) text(\\u03b2 &) empty(e) comment(c) close(r) end =ok";
  for (XmlEncoding encoding :
       {XmlEncoding::kLittle, XmlEncoding::kLittleMarked, XmlEncoding::kBig, XmlEncoding::kBigMarked}) {
    for (int32_t piece : {1, 3, 2048}) {
      EXPECT_EQ(Tokenize(Encode(document, encoding), piece), expected) << static_cast<int>(encoding) << "/" << piece;
    }
  }
  // 8-bit input is taken byte by byte: no UTF-8 decoding.
  std::vector<uint8_t> eight = Encode(u"<r>x</r>", XmlEncoding::k8Bit);
  eight.insert(eight.begin() + 3, {0xC3, 0xA9});
  for (int32_t piece : {1, 2048}) {
    EXPECT_EQ(Tokenize(eight, piece), "begin start(r) text(\\u00c3\\u00a9x) close(r) end =ok");
  }
}

TEST(SdXml2Test, ShortAndUnknownInputIsRefusedAtTheStart) {
  const std::vector<std::vector<uint8_t>> empty = {{}, {'<'}, {'<', 'r'}};
  for (const auto& bytes : empty) {
    EXPECT_EQ(Tokenize(bytes), "begin error(80000004@1:1 empty document.) =fail");
  }
  const std::string refused =
      "begin error(80000005@1:1 Unrecognized encoding (parser does not support UTF-8 language encodings).) =fail";
  EXPECT_EQ(Tokenize(std::vector<uint8_t>{0xEF, 0xBB, 0xBF, '<', 'r', '/', '>'}), refused);
  EXPECT_EQ(Tokenize(u" <r/>"), refused);
}

TEST(SdXml2Test, AnOddFinalByteOfWideInputEndsTheInput) {
  std::vector<uint8_t> bytes = Encode(u"<r>ab</r>", XmlEncoding::kLittle);
  bytes.push_back('<');
  for (int32_t piece : {1, 2, 4096}) {
    EXPECT_EQ(Tokenize(bytes, piece), "begin start(r) text(ab) close(r) end =ok") << piece;
  }
}

TEST(SdXml2Test, LongTextsArriveInPartsOfTheTokenBuffer) {
  const std::u16string text(5000, u'x');
  const std::string log = Tokenize(u"<r>" + text + u"</r>", XmlEncoding::kLittle);
  const std::string part = std::string(2048, 'x');
  EXPECT_EQ(log, "begin start(r) text+(" + part + ") text+(" + part + ") text(" + std::string(904, 'x') +
                     ") close(r) end =ok");
  const std::string comment = Tokenize(u"<r><!--" + text + u"--></r>");
  EXPECT_NE(comment.find("comment+(" + part + ") comment+(" + part + ") comment(" + std::string(904, 'x') + ")"),
            std::string::npos);
}

TEST(SdXml2Test, NamesAndValuesAreBoundedByTheTokenBuffer) {
  const std::u16string longName(2049, u'n');
  const std::string fits = Tokenize(u"<" + longName.substr(1) + u"/>");
  EXPECT_NE(fits.find("empty(n"), std::string::npos);
  const std::string refused = Tokenize(u"<" + longName + u"/>");
  EXPECT_NE(refused.find("Total element tag size may not be more than 2048 characters."), std::string::npos);
  EXPECT_EQ(refused.find("empty("), std::string::npos);
  const std::string value = Tokenize(u"<r a='" + std::u16string(2047, u'v') + u"'/>");
  EXPECT_NE(value.find("Total element tag size"), std::string::npos);
  // Consecutive end tags each start an empty buffer.
  const std::u16string name(1500, u'm');
  const std::string nested = Tokenize(u"<" + name + u"><" + name + u"></" + name + u"></" + name + u">");
  EXPECT_EQ(nested.find("error"), std::string::npos);
}

TEST(SdXml2Test, AListenerThatStopsEndsTheParse) {
  struct Stopper : LogListener {
    bool OnStartElement(KSUTD::SdSpan name, const KSUTD::SdAttribute* a, int32_t n) override {
      LogListener::OnStartElement(name, a, n);
      return false;
    }
  };
  PieceReader reader(Encode(u"<a><b/></a>", XmlEncoding::k8Bit), 4096);
  Stopper listener;
  KSUTD::SdXml2 parser;
  parser.SetReader(&reader);
  parser.SetListener(&listener);
  EXPECT_FALSE(parser.Parse());
  EXPECT_EQ(listener.log, "begin start(a)");
  KSUTD::SdXml2 unset;
  EXPECT_FALSE(unset.Parse());
}

} // namespace
