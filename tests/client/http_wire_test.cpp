// The bytes of a request and the reading of a response, without a socket. Each response is read
// twice, whole and one byte at a time: a connection hands bytes over cut anywhere, and both readings
// must come to the same body and the same end.
#include "compute/http_wire.h"

#include <QMap>

#include <gtest/gtest.h>

#include <optional>

namespace tovanel {
namespace {

using State = Http::ResponseReader::State;

// Gives a state as text, so that a failed EXPECT_STREQ prints "body" against "done" instead of two
// bare enum values.
const char* stateName(State state)
{
    // With no default label a compiler can warn about an enumerator added later; the return after
    // the switch serves a value outside the four.
    switch (state) {
    case State::head:
        return "head";
    case State::body:
        return "body";
    case State::done:
        return "done";
    case State::broken:
        return "broken";
    }
    return "?";
}

// One response and what must come of it. The cases name their fields, and designated initializers
// must follow the order of declaration, so moving a field here breaks the cases. A field left out
// keeps its default, which for some fields switches a check off and for others is itself the
// expected value.
struct ReaderCase {
    const char* name;
    QByteArray bytes;
    // The state once every byte was fed.
    State fed;
    // The state after the connection closed, where the close matters.
    std::optional<State> afterClose = std::nullopt;
    // Compared in every case, broken ones included: "chunkDataWithoutItsLineEnd" still expects
    // "abc", which was handed on before the fault showed.
    QByteArray body = {};
    // 0 where the head is of no interest (a broken response).
    int status = 0;
    // Expected in lower case and without parameters: "Text/Event-Stream; charset=utf-8" has to
    // come out as "text/event-stream". Like location, it is compared only when status is not 0.
    QByteArray contentType = {};
    QByteArray location = {};
    // Compared in every case, so leaving it out states that the connection must not be used again,
    // as after "Connection: close", plain HTTP/1.0, a broken response or bytes beyond its end.
    bool reusable = false;
    // Handed to the reader's constructor. The answer to a HEAD request may name a length, 1234 in
    // the case here, with no body following, and the bytes alone don't tell that.
    bool toHead = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReaderCase. It prints the case's name instead of a dump of the whole struct.
void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

// What one pass over the bytes gave, gathered so that the whole and the bytewise pass go through
// the same comparisons.
struct Reading {
    State fed = State::head;
    // Whether feed() said what state() says after each piece.
    bool toldItsState = true;
    // Stays empty when closed() was not called, which is not the same as a close that left the
    // state unchanged.
    std::optional<State> afterClose;
    QByteArray body;
    Http::Head head;
    bool hasHead = false;
    bool reusable = false;
};

// Runs a new reader over the bytes in pieces of pieceBytes and notes what it says at the end.
// pieceBytes must be above zero, or the loop would never advance.
Reading read(const ReaderCase& c, qsizetype pieceBytes)
{
    Http::ResponseReader reader(c.toHead);
    Reading reading;
    // Appending joins the pieces again, so the result doesn't depend on where the body was cut.
    // Returning true asks for more; the false answer has its own test, theBodyStopsTheReading.
    auto body = [&](QByteArrayView piece) {
        reading.body += piece;
        return true;
    };
    // The last piece is shortened to what is left. The loop doesn't stop at done or broken, so
    // bytewise reading also feeds a finished reader: in "bytesAfterTheResponse" the state must
    // stay done while the surplus arrives, and the body must stay "ok".
    for (qsizetype at = 0; at < c.bytes.size(); at += pieceBytes) {
        reading.fed = reader.feed(
            QByteArrayView(c.bytes).sliced(at, std::min(pieceBytes, c.bytes.size() - at)), body);
        // Once false it stays false, so one disagreement in the middle is not hidden by later
        // pieces that agree.
        reading.toldItsState = reading.toldItsState && reading.fed == reader.state();
    }
    // The close comes after the last byte and before the getters below, so in the cases that ask
    // for it reusable describes the connection after its end.
    if (c.afterClose)
        reading.afterClose = reader.closed();
    reading.hasHead = reader.hasHead();
    reading.head = reader.head();
    reading.reusable = reader.reusable();
    return reading;
}

class HttpResponses : public ::testing::TestWithParam<ReaderCase> { };

// Checks the state, body and reusability for each case in both readings, and the head where a
// status is given.
TEST_P(HttpResponses, readTheSameWholeAndByteByByte)
{
    const ReaderCase& c = GetParam();
    // The first size covers the whole response in one feed() call, the second makes one call per
    // byte, which puts a cut inside every line end, chunk size and header name.
    for (const qsizetype pieceBytes : { c.bytes.size(), qsizetype(1) }) {
        SCOPED_TRACE(pieceBytes == 1 ? "one byte at a time" : "whole");
        // An empty response would give a size of 0; raising it to 1 keeps the step in read() above
        // zero.
        const Reading reading = read(c, std::max<qsizetype>(pieceBytes, 1));
        EXPECT_STREQ(stateName(reading.fed), stateName(c.fed));
        EXPECT_TRUE(reading.toldItsState);
        if (c.afterClose) {
            // Both optionals hold a value here, because read() fills its own exactly when the case
            // has one.
            EXPECT_STREQ(stateName(*reading.afterClose), stateName(*c.afterClose));
        }
        EXPECT_EQ(reading.body, c.body);
        EXPECT_EQ(reading.reusable, c.reusable);
        if (c.status != 0) {
            // An assertion rather than an expectation: without a head the comparisons below would
            // mean nothing, so the test function ends here.
            ASSERT_TRUE(reading.hasHead);
            EXPECT_EQ(reading.head.status, c.status);
            EXPECT_EQ(reading.head.contentType, c.contentType);
            EXPECT_EQ(reading.head.location, c.location);
        }
    }
}

// Only the status line, so a case adds its headers and the empty line itself. Being a QByteArray,
// it makes the + in the cases join bytes.
const QByteArray ok = "HTTP/1.1 200 OK\r\n";
// A complete head including its empty line; what a case adds begins with the first chunk size.
const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// A head of many ordinary lines, `bytes` long in all.
QByteArray manyHeaderLines(qsizetype bytes)
{
    // Whole lines are added until the length is reached, so the result can pass `bytes` by less
    // than one line: for 200 it is two lines of 114 bytes, 228 in all. The cases keep 4096 bytes
    // away from the limit on either side, far more than this excess and the other head lines
    // together.
    QByteArray lines;
    for (int i = 0; lines.size() < bytes; ++i)
        lines += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(100, 'f') + "\r\n";
    return lines;
}

// Chunk sizes are hexadecimal: in the first case "C" announces the 12 bytes ", world and ", and
// what follows a semicolon is skipped. A chunked body ends only with the empty line after the zero
// chunk, so "chunkedBodyCutBeforeTheLastLine" stays in body even after the close. A body without
// length or chunks ends with the close, which turns body into done. The lambda at the end makes
// the test names, so each name must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HttpResponses,
    ::testing::Values(
        ReaderCase { .name = "chunkedWithExtensionAndTrailers",
            .bytes = ok
                + "Content-Type: Text/Event-Stream; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "5;name=value\r\nHello\r\nC\r\n, world and \r\n4 ; x\r\nmore\r\n0\r\nX-Trailer: "
                  "yes\r\nX-Other: 1\r\n\r\n",
            .fed = State::done,
            .body = "Hello, world and more",
            .status = 200,
            .contentType = "text/event-stream",
            .reusable = true },
        ReaderCase { .name = "contentLength",
            .bytes = ok + "content-type: application/json\r\nCONTENT-LENGTH: 11\r\n\r\n{\"a\":\"bcd\"}",
            .fed = State::done,
            .body = "{\"a\":\"bcd\"}",
            .status = 200,
            .contentType = "application/json",
            .reusable = true },
        ReaderCase { .name = "sameContentLengthTwice",
            .bytes = ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nok",
            .fed = State::done,
            .body = "ok",
            .status = 200,
            .reusable = true },
        ReaderCase { .name = "statusWithoutReason",
            .bytes = "HTTP/1.1 404\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nnope",
            .fed = State::done,
            .body = "nope",
            .status = 404,
            .contentType = "text/plain",
            .reusable = true },
        ReaderCase { .name = "readToClose",
            .bytes = ok + "Content-Type: text/plain\r\n\r\nsome text",
            .fed = State::body,
            .afterClose = State::done,
            .body = "some text",
            .status = 200,
            .contentType = "text/plain" },
        ReaderCase { .name = "connectionClose",
            .bytes = ok + "Connection: close\r\nContent-Length: 2\r\n\r\nok",
            .fed = State::done,
            .body = "ok",
            .status = 200 },
        ReaderCase { .name = "connectionCloseAmongOthers",
            .bytes = ok + "Connection: Upgrade, Close\r\nContent-Length: 2\r\n\r\nok",
            .fed = State::done,
            .body = "ok",
            .status = 200 },
        ReaderCase { .name = "http10WithoutKeepAlive",
            .bytes = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok",
            .fed = State::done,
            .body = "ok",
            .status = 200 },
        ReaderCase { .name = "http10WithKeepAlive",
            .bytes = "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok",
            .fed = State::done,
            .body = "ok",
            .status = 200,
            .reusable = true },
        ReaderCase { .name = "informationalAnswersBefore",
            .bytes
            = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>; rel=preload\r\n\r\n" + ok
                + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
            .fed = State::done,
            .body = "{}",
            .status = 200,
            .contentType = "application/json",
            .reusable = true },
        ReaderCase { .name = "noContentHasNoBody",
            .bytes = "HTTP/1.1 204 No Content\r\nContent-Type: text/plain\r\n\r\n",
            .fed = State::done,
            .status = 204,
            .contentType = "text/plain",
            .reusable = true },
        ReaderCase { .name = "notModifiedHasNoBodyWhateverItsLength",
            .bytes = "HTTP/1.1 304 Not Modified\r\nContent-Length: 120\r\n\r\n",
            .fed = State::done,
            .status = 304,
            .reusable = true },
        ReaderCase { .name = "toHeadHasNoBodyWhateverItsLength",
            .bytes = ok + "Content-Type: text/html\r\nContent-Length: 1234\r\n\r\n",
            .fed = State::done,
            .status = 200,
            .contentType = "text/html",
            .reusable = true,
            .toHead = true },
        ReaderCase { .name = "bareLineFeeds",
            .bytes = "HTTP/1.1 200 OK\nContent-Type: text/plain\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n",
            .fed = State::done,
            .body = "abc",
            .status = 200,
            .contentType = "text/plain",
            .reusable = true },
        ReaderCase { .name = "redirectWithLocation",
            .bytes
            = "HTTP/1.1 307 Temporary Redirect\r\nLocation: /v1/other?x=1\r\nContent-Length: 0\r\n\r\n",
            .fed = State::done,
            .status = 307,
            .location = "/v1/other?x=1",
            .reusable = true },
        ReaderCase { .name = "largeHeadWithinTheLimit",
            .bytes
            = ok + manyHeaderLines(Http::ResponseReader::maxHeadBytes - 4096) + "Content-Length: 2\r\n\r\nok",
            .fed = State::done,
            .body = "ok",
            .status = 200,
            .reusable = true },
        ReaderCase {
            .name = "notHttp", .bytes = "\x01\x02 this is not HTTP \xff\xfe\r\n\r\n", .fed = State::broken },
        ReaderCase { .name = "statusNotANumber", .bytes = "HTTP/1.1 2x0 OK\r\n\r\n", .fed = State::broken },
        ReaderCase {
            .name = "chunkSizeNotHex", .bytes = chunked + "zz\r\nabc\r\n0\r\n\r\n", .fed = State::broken },
        ReaderCase {
            .name = "chunkSizeEmpty", .bytes = chunked + "\r\nabc\r\n0\r\n\r\n", .fed = State::broken },
        ReaderCase {
            .name = "chunkSizeNegative", .bytes = chunked + "-1\r\nabc\r\n0\r\n\r\n", .fed = State::broken },
        ReaderCase { .name = "chunkSizeWithLeadingZeros",
            .bytes = chunked + "00000000000000000003\r\nabc\r\n0\r\n\r\n",
            .fed = State::done,
            .body = "abc",
            .status = 200,
            .reusable = true },
        // 2^63: one past what a signed 64-bit count holds.
        ReaderCase { .name = "chunkSizeOverflowsSigned",
            .bytes = chunked + "8000000000000000\r\nabc\r\n0\r\n\r\n",
            .fed = State::broken },
        // 2^64: wraps to a last chunk of size zero in a reader that does not check.
        ReaderCase { .name = "chunkSizeWrapsToZero",
            .bytes = chunked + "10000000000000000\r\n\r\n",
            .fed = State::broken },
        ReaderCase { .name = "chunkDataWithoutItsLineEnd",
            .bytes = chunked + "3\r\nabcXY\r\n0\r\n\r\n",
            .fed = State::broken,
            .body = "abc" },
        ReaderCase { .name = "chunkSizeLineTooLong",
            .bytes = chunked + "3;" + QByteArray(Http::ResponseReader::maxHeadBytes + 1, 'e'),
            .fed = State::broken },
        ReaderCase { .name = "headOfManyLinesTooLong",
            .bytes
            = ok + manyHeaderLines(Http::ResponseReader::maxHeadBytes + 4096) + "Content-Length: 2\r\n\r\nok",
            .fed = State::broken },
        ReaderCase { .name = "headLineWithoutEnd",
            .bytes = ok + "X-Endless: " + QByteArray(Http::ResponseReader::maxHeadBytes + 1, 'a'),
            .fed = State::broken },
        ReaderCase { .name = "twoContentLengths",
            .bytes = ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nok!",
            .fed = State::broken },
        ReaderCase { .name = "contentLengthNotANumber",
            .bytes = ok + "Content-Length: lots\r\n\r\nok",
            .fed = State::broken },
        ReaderCase { .name = "contentLengthNegative",
            .bytes = ok + "Content-Length: -2\r\n\r\nok",
            .fed = State::broken },
        ReaderCase { .name = "transferCodingNotAskedFor",
            .bytes = ok + "Transfer-Encoding: gzip\r\n\r\n\x1f\x8b",
            .fed = State::broken },
        ReaderCase { .name = "transferCodingBeforeChunked",
            .bytes = ok + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n\x1f\x8b\r\n0\r\n\r\n",
            .fed = State::broken },
        ReaderCase { .name = "closedInTheHead",
            .bytes = "HTTP/1.1 200 O",
            .fed = State::head,
            .afterClose = State::head },
        ReaderCase { .name = "chunkedBodyCut",
            .bytes = chunked + "5\r\nHello\r\n5\r\nwo",
            .fed = State::body,
            .afterClose = State::body,
            .body = "Hellowo",
            .status = 200 },
        ReaderCase { .name = "chunkedBodyCutBeforeTheLastLine",
            .bytes = chunked + "5\r\nHello\r\n0\r\n",
            .fed = State::body,
            .afterClose = State::body,
            .body = "Hello",
            .status = 200 },
        ReaderCase { .name = "lengthBodyCut",
            .bytes = ok + "Content-Length: 10\r\n\r\nHello",
            .fed = State::body,
            .afterClose = State::body,
            .body = "Hello",
            .status = 200 },
        ReaderCase { .name = "bytesAfterTheResponse",
            .bytes = ok + "Content-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
            .fed = State::done,
            .body = "ok",
            .status = 200 },
        ReaderCase { .name = "bytesAfterTheChunkedResponse",
            .bytes = chunked + "2\r\nok\r\n0\r\n\r\nextra",
            .fed = State::done,
            .body = "ok",
            .status = 200 }),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// A body callback that returns false ends the reading within the same feed() call.
TEST(HttpResponse, theBodyStopsTheReading)
{
    // Both chunks and the end are there in one piece, so a reader that ignored the answer would go
    // on to "def" and reach done.
    const QByteArray bytes = chunked + "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n";
    Http::ResponseReader reader;
    QByteArray body;
    int pieces = 0;
    const State state = reader.feed(bytes, [&](QByteArrayView piece) {
        body += piece;
        ++pieces;
        return false;
    });
    // The state stays body, neither done nor broken, so a caller that stopped the reading itself
    // can't take the state for a complete response.
    EXPECT_STREQ(stateName(state), "body");
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(body, "abc");
}

// One request: the fields up to absolute go into Http::request, the last three are what must come
// out. The cases fill them by position, and several neighbours share a type, so swapping two of
// those would compile and silently change the meaning of every case.
struct RequestCase {
    const char* name;
    QByteArray verb;
    // Kept as text and parsed by QUrl in the test, so the cases also cover what QUrl accepts and
    // encodes, such as a space in a path.
    QString url;
    QList<Http::Header> headers;
    QByteArray body;
    // Asks for the full URL in the request line, as a proxy needs it, instead of path and query
    // alone.
    bool absolute;
    QByteArray line;
    QByteArray host;
    // Empty means that no Content-Length line may appear, which differs from "0": a POST without a
    // body states its zero length, a GET without one states nothing.
    std::optional<QByteArray> contentLength;
};

void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.name;
}

// A request taken apart again by parse(). A default one, with an empty line, stands for bytes that
// had no complete head.
struct Written {
    QByteArray line;
    // Each header line as name (lower-cased) and value, in order.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A CR or LF that is not part of a line's end, which a server could take as one.
    bool strayLineEnd = false;
};

// Reads the request the way a lenient server might, so that text slipping out of a header value
// shows up as a line or a body of its own.
Written parse(const QByteArray& bytes)
{
    Written written;
    // The first empty line ends the head, whoever put it there. If the value in
    // "keyWithARequestAfterIt" went out unchanged, the head would end inside it and the body would
    // begin with "GET /evil" instead of being "{}".
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return written;
    const QByteArray head = bytes.first(end);
    written.body = bytes.sliced(end + 4);
    // When each line ends in CR LF the three counts are equal. In "A\r\nB\nC" there are two LF but
    // one CR LF, so the flag is set; a lone CR shows in the second comparison.
    written.strayLineEnd = head.count('\n') != head.count("\r\n") || head.count('\r') != head.count("\r\n");
    // Splitting at LF alone makes a bare LF begin a new line as well. The CR before a proper line
    // end is then left over and is cut off below; a CR in the middle of a line stays and is told
    // by strayLineEnd only.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    written.line = lines.value(0);
    // Starts at 1 because the first line is the request line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        // The first colon separates, so "Host: example.com:8080" keeps its port in the value.
        // Without a colon this is -1: the name becomes empty and the value is the whole line, so
        // the stray line still counts among the headers found.
        const qsizetype colon = line.indexOf(':');
        written.headers.append(
            { line.first(std::max<qsizetype>(colon, 0)).toLower(), line.sliced(colon + 1).trimmed() });
    }
    return written;
}

// Gives the values of all headers of that name in order, or an empty list. The comparison is exact
// and parse() lower-cases the names, so name must be lower case.
QList<QByteArray> valuesOf(const Written& written, const QByteArray& name)
{
    QList<QByteArray> values;
    for (const auto& [headerName, value] : written.headers) {
        if (headerName == name)
            values.append(value);
    }
    return values;
}

class HttpRequests : public ::testing::TestWithParam<RequestCase> { };

// Writes the request, takes it apart with parse() and compares the parts, then tallies the header
// names to find lines that nobody asked for.
TEST_P(HttpRequests, goOnTheWireAsMeant)
{
    const RequestCase& c = GetParam();
    const QUrl url(c.url);
    const Written written = parse(Http::request(c.verb, url, c.headers, c.body, c.absolute));
    EXPECT_EQ(written.line, c.line);
    EXPECT_FALSE(written.strayLineEnd);
    // Comparing the whole list fails for a missing Host line as well as for a second one.
    EXPECT_EQ(valuesOf(written, "host"), QList<QByteArray> { c.host });
    EXPECT_EQ(valuesOf(written, "content-length"),
        c.contentLength ? QList<QByteArray> { *c.contentLength } : QList<QByteArray> {});
    EXPECT_EQ(written.body, c.body);

    // Every header line is one the request writes of itself or one given, once for each time it
    // was given: text from outside, such as a key pasted with its line end, adds none.
    const Written own = parse(Http::request(c.verb, url, {}, c.body, c.absolute));
    // The same request without the given headers shows which lines are written anyway; the body is
    // kept so that Content-Length is counted alike. For "keyWithLineEnd" the given headers add one
    // "authorization" to these, so an "x-injected" line would have no counterpart.
    QMap<QByteArray, int> expected;
    for (const auto& [name, value] : own.headers)
        ++expected[name];
    // Lower-cased because parse() lower-cases the names it finds.
    for (const auto& [name, value] : c.headers)
        ++expected[name.toLower()];
    QMap<QByteArray, int> found;
    for (const auto& [name, value] : written.headers)
        ++found[name];
    // Names and counts must both match, so a header dropped or written twice fails just like an
    // added one.
    EXPECT_EQ(found, expected);
    for (const auto& [name, value] : c.headers) {
        // A value holding CR or LF can't go out as it is, and what becomes of it is left open
        // here; the checks above only demand that it brings no extra line and no stray line end.
        if (!value.contains('\r') && !value.contains('\n')) {
            EXPECT_TRUE(valuesOf(written, name.toLower()).contains(value)) << name.constData();
        }
    }
}

const QList<Http::Header> jsonWithKey
    = { { "Content-Type", "application/json" }, { "Authorization", "Bearer sk-1" } };

// A port is left out of Host only when it is the default of the URL's own scheme: 80 for http, 443
// for https, so https on port 80 keeps ":80". The fragment never goes out, nor do the user name
// and password of "absoluteForAProxy". Text outside ASCII is sent as percent-encoded UTF-8 in a
// path, where "ö" becomes %C3%B6, and in its xn-- form in a host name. The last string is the
// length in bytes: 7 for {"a":1}.
INSTANTIATE_TEST_SUITE_P(Cases, HttpRequests,
    ::testing::Values(
        RequestCase { "postWithBody", "POST", "http://example.com/v1/chat/completions", jsonWithKey,
            "{\"a\":1}", false, "POST /v1/chat/completions HTTP/1.1", "example.com", "7" },
        RequestCase { "postWithoutBody", "POST", "http://example.com/v1/x", {}, {}, false,
            "POST /v1/x HTTP/1.1", "example.com", "0" },
        RequestCase { "getWithoutLength", "GET", "http://example.com/v1/models", {}, {}, false,
            "GET /v1/models HTTP/1.1", "example.com", std::nullopt },
        RequestCase { "otherPort", "GET", "http://example.com:8080/v1/models", {}, {}, false,
            "GET /v1/models HTTP/1.1", "example.com:8080", std::nullopt },
        RequestCase { "defaultPortLeftOut", "GET", "http://example.com:80/v1/models", {}, {}, false,
            "GET /v1/models HTTP/1.1", "example.com", std::nullopt },
        RequestCase { "secureDefaultPortLeftOut", "GET", "https://example.com:443/v1/models", {}, {}, false,
            "GET /v1/models HTTP/1.1", "example.com", std::nullopt },
        RequestCase { "secureOnThePlainPort", "GET", "https://example.com:80/v1/models", {}, {}, false,
            "GET /v1/models HTTP/1.1", "example.com:80", std::nullopt },
        RequestCase { "plainOnTheSecurePort", "GET", "http://example.com:443/v1/models", {}, {}, false,
            "GET /v1/models HTTP/1.1", "example.com:443", std::nullopt },
        RequestCase { "ipv6WithPort", "GET", "http://[::1]:8080/v1/models", {}, {}, false,
            "GET /v1/models HTTP/1.1", "[::1]:8080", std::nullopt },
        RequestCase { "ipv6DefaultPort", "GET", "http://[::1]/v1/models", {}, {}, false,
            "GET /v1/models HTTP/1.1", "[::1]", std::nullopt },
        RequestCase { "internationalHost", "GET", "http://bücher.example/v1/models", {}, {}, false,
            "GET /v1/models HTTP/1.1", "xn--bcher-kva.example", std::nullopt },
        RequestCase { "queryWithoutFragment", "GET",
            "http://example.com/v1/models?limit=10&after_id=a%20b#part", {}, {}, false,
            "GET /v1/models?limit=10&after_id=a%20b HTTP/1.1", "example.com", std::nullopt },
        RequestCase { "emptyPath", "GET", "http://example.com", {}, {}, false, "GET / HTTP/1.1",
            "example.com", std::nullopt },
        RequestCase { "emptyPathWithQuery", "GET", "http://example.com?x=1", {}, {}, false,
            "GET /?x=1 HTTP/1.1", "example.com", std::nullopt },
        RequestCase { "pathOutsideAscii", "GET", "http://example.com/m\u00f6del dir", {}, {}, false,
            "GET /m%C3%B6del%20dir HTTP/1.1", "example.com", std::nullopt },
        RequestCase { "absoluteForAProxy", "POST",
            "http://user:pw@example.com:8080/v1/chat/completions?a=1#f", jsonWithKey, "{}", true,
            "POST http://example.com:8080/v1/chat/completions?a=1 HTTP/1.1", "example.com:8080", "2" },
        RequestCase { "absoluteOnTheDefaultPort", "GET", "http://example.com/v1/models", {}, {}, true,
            "GET http://example.com/v1/models HTTP/1.1", "example.com", std::nullopt },
        RequestCase { "keyWithLineEnd", "POST", "http://example.com/v1/x",
            { { "Authorization", "Bearer sk-1\r\nX-Injected: 1" } }, "{}", false, "POST /v1/x HTTP/1.1",
            "example.com", "2" },
        RequestCase { "keyWithLineFeed", "POST", "http://example.com/v1/x",
            { { "Authorization", "Bearer sk-1\nX-Injected: 1" } }, "{}", false, "POST /v1/x HTTP/1.1",
            "example.com", "2" },
        RequestCase { "keyWithCarriageReturn", "POST", "http://example.com/v1/x",
            { { "Authorization", "Bearer sk-1\rX-Injected: 1" } }, "{}", false, "POST /v1/x HTTP/1.1",
            "example.com", "2" },
        // A second request smuggled after the first one's head.
        RequestCase { "keyWithARequestAfterIt", "POST", "http://example.com/v1/x",
            { { "Authorization", "Bearer sk-1\r\n\r\nGET /evil HTTP/1.1\r\nHost: example.com" } }, "{}",
            false, "POST /v1/x HTTP/1.1", "example.com", "2" }),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
