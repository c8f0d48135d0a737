/*
 * Turns the JSON a model server sends back into an answer text or a ChatFailure, from a whole body
 * or from a body of server-sent events. Both routes collect a text and a stop reason in the layout
 * of the given ProviderAPI, then leave the verdict to finish(). For a stream, feed() cuts the
 * bytes into lines, line() parses the payload of a data line, and openAI() or anthropic() adds it
 * to the state that ended() and result() read. JSON without the expected fields adds no text, so
 * it surfaces in finish() as an empty answer.
 */
#include "compute/answer_reader.h"

#include "text/l10n.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace tovanel::Client {

namespace {

// Matched exactly, case included, so a tag written in another way stays in the text.
const QString openTag = QStringLiteral("<think>");
const QString closeTag = QStringLiteral("</think>");

// The object in a JSON text, or none for anything else.
std::optional<QJsonObject> jsonObject(QByteArrayView bytes)
{
    // Empty bytes are a parse error too, so a bare "data:" line ends here and line() skips it.
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The first element of "choices" when it is a non-empty array of objects.
std::optional<QJsonObject> firstChoice(const QJsonObject& object)
{
    const QJsonValue choices = object.value(QLatin1String("choices"));
    if (!choices.isArray())
        return std::nullopt;
    const QJsonArray list = choices.toArray();
    if (list.isEmpty() || !list.first().isObject())
        return std::nullopt;
    // One element that is not an object voids the whole list, though only the first is used. An
    // empty list gives none as well, so a stream chunk with "choices": [] changes neither text nor
    // stop reason.
    for (const QJsonValue& item : list) {
        if (!item.isObject())
            return std::nullopt;
    }
    return list.first().toObject();
}

// Words whatever value a server puts under "error": a string as it is, an object or array as
// compact JSON on one line.
QString asText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toDouble());
    return QStringLiteral("null");
}

// Line breaks are not in the set because feed() has already cut the lines at them. The result
// points into the caller's bytes and must not outlive them.
QByteArrayView trimmedSpaces(QByteArrayView view)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
    while (!view.isEmpty() && space(view.front()))
        view = view.sliced(1);
    while (!view.isEmpty() && space(view.back()))
        view.chop(1);
    return view;
}

} // namespace

QString stripThinking(const QString& text)
{
    QString rest = text;
    // The text gets shorter in every round, so the loop ends. In "a<think>b</think>c" the tags
    // start at 1 and 9, so 9 + 8 - 1 = 16 characters go and "ac" is left.
    for (qsizetype open = rest.indexOf(openTag); open >= 0; open = rest.indexOf(openTag)) {
        const qsizetype close = rest.indexOf(closeTag, open + openTag.size());
        if (close < 0)
            rest.truncate(open);
        else
            rest.remove(open, close + closeTag.size() - open);
    }
    rest.remove(closeTag);
    return rest.trimmed();
}

QString errorMessage(QByteArrayView body)
{
    if (const auto object = jsonObject(body)) {
        const QJsonValue error = object->value(QLatin1String("error"));
        if (error.isObject()) {
            const QJsonObject detail = error.toObject();
            // A missing message reads as an empty string. With the message "Bad value" and the
            // param "top_p" the result is "Bad value [param: top_p]".
            QString message = detail.value(QLatin1String("message")).toString();
            const QJsonValue param = detail.value(QLatin1String("param"));
            if (param.isString())
                message += QStringLiteral(" [param: ") + param.toString() + QLatin1Char(']');
            return message;
        }
        if (error.isString())
            return error.toString();
        const QJsonValue message = object->value(QLatin1String("message"));
        if (message.isString())
            return message.toString();
    }
    // first() must not be asked for more than the view holds, hence the minimum. The cut counts
    // bytes, so it can split a character of several bytes, which then decodes as a replacement
    // character.
    return QString::fromUtf8(body.first(std::min<qsizetype>(body.size(), 400)));
}

Result<QString, ChatFailure> finish(const QString& text, const std::optional<QString>& stop)
{
    // Tested before the text, so a refusal stays one even when the model wrote something; those
    // words become the reason. A missing stop reason never equals the literal.
    if (stop == QStringLiteral("refusal"))
        return ChatFailure::refusal(text.isEmpty() ? QStringLiteral("refusal") : text);
    // Stripping serves only this test. "<think>hm</think>" with the stop reason "length" strips to
    // nothing and becomes the failure empty("length").
    if (!stripThinking(text).isEmpty())
        return text;
    return ChatFailure::empty(stop ? *stop : L10n::text(QStringLiteral("no text")));
}

Result<QString, ChatFailure> whole(QByteArrayView body, ProviderAPI api)
{
    const auto object = jsonObject(body);
    if (!object)
        return ChatFailure::empty(NetworkFault::notJson);
    QString text;
    std::optional<QString> stop;
    if (api == ProviderAPI::anthropic) {
        const QJsonArray blocks = object->value(QLatin1String("content")).toArray();
        for (const QJsonValue& block : blocks) {
            const QJsonObject item = block.toObject();
            if (item.value(QLatin1String("type")).toString() == QLatin1String("text"))
                text += item.value(QLatin1String("text")).toString();
        }
        const QJsonValue reason = object->value(QLatin1String("stop_reason"));
        if (reason.isString())
            stop = reason.toString();
    } else if (const auto choice = firstChoice(*object)) {
        // toObject() on a missing value gives an empty object, so the chain ends in an empty
        // string instead of needing a check at each level.
        text = choice->value(QLatin1String("message")).toObject().value(QLatin1String("content")).toString();
        const QJsonValue reason = choice->value(QLatin1String("finish_reason"));
        if (reason.isString())
            stop = reason.toString();
    }
    return finish(text, stop);
}

StreamReader::StreamReader(ProviderAPI api)
    : api_(api)
{
}

bool StreamReader::feed(QByteArrayView bytes)
{
    qsizetype at = 0;
    const qsizetype size = bytes.size();
    const char* data = bytes.data();
    while (!stopped_ && at < size) {
        // The flag outlives the call: after a piece ending in "\r", a next piece starting with
        // "\n" has that byte dropped here instead of being read as an extra empty line.
        if (afterCR_) {
            afterCR_ = false;
            if (data[at] == '\n') {
                ++at;
                continue;
            }
        }
        const char* end = std::find_if(data + at, data + size, [](char c) { return c == '\n' || c == '\r'; });
        const qsizetype stop = end - data;
        if (stop == size) {
            // The size is tested before the bytes are appended, so partial_ itself never grows
            // past the limit.
            if (partial_.size() + (size - at) > maxLineBytes) {
                failure_ = ChatFailure::empty(NetworkFault::lineTooLong);
                stopped_ = true;
                partial_.clear();
                break;
            }
            partial_.append(data + at, size - at);
            break;
        }
        afterCR_ = *end == '\r';
        // A line that lies wholly in this piece is read in place, without a copy; only one begun
        // in an earlier piece has to be joined first.
        if (partial_.isEmpty()) {
            line(QByteArrayView(data + at, stop - at));
        } else {
            if (partial_.size() + (stop - at) > maxLineBytes) {
                failure_ = ChatFailure::empty(NetworkFault::lineTooLong);
                stopped_ = true;
                partial_.clear();
                break;
            }
            partial_.append(data + at, stop - at);
            // Emptied before the line is read, so the next line starts from nothing.
            const QByteArray whole = std::exchange(partial_, {});
            line(whole);
        }
        at = stop + 1;
    }
    return !stopped_;
}

bool StreamReader::ended() const
{
    if (stopped_ || ended_)
        return true;
    if (partial_.isEmpty())
        return false;
    // More bytes may still follow, so the unfinished line is tried on a copy and this reader keeps
    // its state. A pending "data: [DONE]" makes the answer true, while half a JSON object does not
    // parse and changes nothing.
    StreamReader rest = *this;
    const QByteArray last = std::exchange(rest.partial_, {});
    rest.line(last);
    return rest.stopped_ || rest.ended_;
}

Result<QString, ChatFailure> StreamReader::result() const
{
    // A failure outranks any text collected before it.
    if (failure_)
        return *failure_;
    // A last line without its line break still counts once the body has ended.
    if (!stopped_ && !partial_.isEmpty()) {
        // The copy has no partial line left, so this recursion goes one level deep at most.
        StreamReader rest = *this;
        const QByteArray last = std::exchange(rest.partial_, {});
        rest.line(last);
        return rest.result();
    }
    return finish(text_, stop_);
}

void StreamReader::line(QByteArrayView line)
{
    if (!line.startsWith("data:"))
        return;
    // Five is the length of "data:"; with the trimming, "data:x" and "data: x" give the same
    // payload.
    const QByteArrayView payload = trimmedSpaces(line.sliced(5));
    // Compared before parsing because it is not JSON. ended_ can stay as it is, since ended()
    // accepts stopped_ too.
    if (payload == "[DONE]") {
        stopped_ = true;
        return;
    }
    const auto object = jsonObject(payload);
    if (!object)
        return;
    if (api_ == ProviderAPI::anthropic)
        anthropic(*object);
    else
        openAI(*object);
}

void StreamReader::openAI(const QJsonObject& object)
{
    const auto error = object.constFind(QLatin1String("error"));
    if (error != object.constEnd()) {
        // The error came inside the body and not as an HTTP status, so 200 is given;
        // ChatFailure::detail() then begins with "HTTP 200".
        failure_ = ChatFailure::refused(200, asText(error.value()));
        stopped_ = true;
        return;
    }
    const auto choice = firstChoice(object);
    if (!choice)
        return;
    const QJsonValue delta = choice->value(QLatin1String("delta"));
    if (delta.isObject()) {
        const QJsonValue content = delta.toObject().value(QLatin1String("content"));
        if (content.isString())
            text_ += content.toString();
    }
    const QJsonValue reason = choice->value(QLatin1String("finish_reason"));
    if (reason.isString()) {
        stop_ = reason.toString();
        // Marks the answer as over without stopping: feed() goes on reading until "[DONE]", a
        // failure or the end of the bytes.
        ended_ = true;
    }
}

void StreamReader::anthropic(const QJsonObject& object)
{
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return;
    const QString kind = type.toString();
    if (kind == QLatin1String("content_block_delta")) {
        const QJsonObject delta = object.value(QLatin1String("delta")).toObject();
        if (delta.value(QLatin1String("type")).toString() == QLatin1String("text_delta")) {
            const QJsonValue text = delta.value(QLatin1String("text"));
            if (text.isString())
                text_ += text.toString();
        }
    } else if (kind == QLatin1String("message_stop")) {
        ended_ = true;
    } else if (kind == QLatin1String("message_delta")) {
        ended_ = true;
        // The latest message_delta decides: one without a reason in text clears an earlier reason,
        // yet still counts as an end.
        const QJsonValue reason
            = object.value(QLatin1String("delta")).toObject().value(QLatin1String("stop_reason"));
        if (reason.isString())
            stop_ = reason.toString();
        else
            stop_.reset();
    } else if (kind == QLatin1String("error")) {
        const QJsonValue message
            = object.value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        // The failure needs some wording even when the event carries no message, hence the fixed
        // word.
        failure_
            = ChatFailure::refused(200, message.isString() ? message.toString() : QStringLiteral("error"));
        stopped_ = true;
    }
}

} // namespace tovanel::Client
