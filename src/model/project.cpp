#include "model/project.h"

#include "base/json_side_by_side.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <vector>

namespace tovanel {
namespace {

// One project of the document: read in two kinds of pieces where its text allows (its own members,
// with an empty list in place of its behaviors, and each of its behaviors), else whole.
struct ProjectPiece {
    // The project's own members; the whole project where it is not split.
    QByteArray text;
    bool split = false;
    // Where its behaviors are among the behavior pieces.
    qsizetype firstBehavior = 0;
    qsizetype behaviorCount = 0;
    bool parsed = false;
    JsonContext context;
    Project value;
};

struct BehaviorPiece {
    qsizetype project = 0;
    qsizetype index = 0;
    QByteArrayView text;
    bool parsed = false;
    JsonContext context;
    Behavior value;
    // The behavior as read, kept only when it is set aside into its project.
    QJsonValue json;
};

std::optional<QJsonValue> parsedObject(QByteArrayView text)
{
    QJsonParseError error {};
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return QJsonValue(document.object());
}

// Cuts the document into its pieces; false where its text is not read in pieces.
bool cut(const QByteArray& utf8, std::vector<ProjectPiece>& projects, std::vector<BehaviorPiece>& behaviors)
{
    const std::optional<QList<JsonSpan>> entries = jsonObjectEntries(utf8);
    if (!entries)
        return false;
    projects.resize(size_t(entries->size()));
    for (qsizetype p = 0; p < entries->size(); ++p) {
        const JsonSpan project = entries->at(p);
        ProjectPiece& piece = projects[size_t(p)];
        const std::optional<JsonSpan> list = jsonMemberValue(utf8, project, "behaviors");
        const std::optional<QList<JsonSpan>> items
            = list ? jsonObjectEntries(list->in(utf8)) : std::optional<QList<JsonSpan>>();
        if (!items) {
            piece.text
                = QByteArray::fromRawData(utf8.constData() + project.begin, project.end - project.begin);
            continue;
        }
        piece.split = true;
        piece.text = utf8.sliced(project.begin, list->begin - project.begin) + "[]"
            + utf8.sliced(list->end, project.end - list->end);
        piece.firstBehavior = qsizetype(behaviors.size());
        piece.behaviorCount = items->size();
        for (qsizetype b = 0; b < items->size(); ++b) {
            const JsonSpan item = items->at(b);
            BehaviorPiece& behavior = behaviors.emplace_back();
            behavior.project = p;
            behavior.index = b;
            behavior.text = QByteArrayView(utf8).sliced(list->begin + item.begin, item.end - item.begin);
        }
    }
    return true;
}

} // namespace

void readJson(const JsonIn& in, Project& out)
{
    out.id = in.required<QUuid>(u"id");
    out.name = in.required<QString>(u"name");
    out.isOpen = in.get(u"isOpen", true);
    // Last: the document read in pieces takes a project's behaviors after its other members.
    out.behaviors = in.get(u"behaviors", QList<Behavior> {});
}

void readJson(const JsonIn& in, QList<Project>& out)
{
    readJsonSideBySide(in, out);
}

template <>
Result<QList<Project>, JsonFailure> decodeJsonBytes<QList<Project>>(
    const QByteArray& utf8, QList<JsonFailure>* setAside)
{
    // Parsing the whole text on one thread took longer than reading all of it on many, and the
    // parsed whole was then freed on that thread too: each piece is parsed, read and freed on the
    // thread that takes it. A text not cut into pieces, or a piece that does not parse, is read
    // whole, so that what a faulty document gives stays exactly what it was.
    const auto whole = [&]() -> Result<QList<Project>, JsonFailure> {
        const Result<QJsonValue, JsonFailure> parsed = parseJsonBytes(utf8);
        if (!parsed)
            return parsed.failure();
        return decodeJson<QList<Project>>(parsed.value(), setAside);
    };
    std::vector<ProjectPiece> projects;
    std::vector<BehaviorPiece> behaviors;
    if (!cut(utf8, projects, behaviors))
        return whole();

    const qsizetype projectCount = qsizetype(projects.size());
    const qsizetype pieceCount = projectCount + qsizetype(behaviors.size());
    const auto read = [&](qsizetype i) {
        if (i < projectCount) {
            ProjectPiece& piece = projects[size_t(i)];
            const std::optional<QJsonValue> json = parsedObject(piece.text);
            piece.parsed = json.has_value();
            if (json)
                readValue(JsonIn(*json, piece.context, u'[' + QString::number(i) + u']'), piece.value);
            return;
        }
        BehaviorPiece& piece = behaviors[size_t(i - projectCount)];
        const std::optional<QJsonValue> json = parsedObject(piece.text);
        piece.parsed = json.has_value();
        if (!json)
            return;
        readValue(JsonIn(*json, piece.context,
                      u'[' + QString::number(piece.project) + QStringLiteral("].behaviors[")
                          + QString::number(piece.index) + u']'),
            piece.value);
        if (piece.context.failed() && piece.context.failure()->unknownWord)
            piece.json = *json;
    };
    std::vector<qsizetype> order(static_cast<size_t>(pieceCount));
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (pieceCount < 2) {
        std::for_each(order.begin(), order.end(), read);
    } else {
        // Threads of their own, ended with the read, as readJsonSideBySide says; four at most, as
        // they share the program's heaps (FreedMemory::shareHeaps): more of them spend longer waiting
        // on one another's allocations than they save.
        QThreadPool pool;
        pool.setMaxThreadCount(int(std::min<qsizetype>({ pieceCount, QThread::idealThreadCount(), 4 })));
        QtConcurrent::blockingMap(&pool, order, read);
    }
    const auto unparsed = [](const auto& piece) { return !piece.parsed; };
    if (std::any_of(projects.begin(), projects.end(), unparsed)
        || std::any_of(behaviors.begin(), behaviors.end(), unparsed))
        return whole();

    // Taken in order as reading the whole takes them: a project's behaviors are the last of its
    // members its reader reads, so theirs come after what its own members gave.
    JsonContext context;
    QList<Project> out;
    out.reserve(projectCount);
    for (qsizetype p = 0; p < projectCount && !context.failed(); ++p) {
        ProjectPiece& project = projects[size_t(p)];
        if (project.split) {
            const JsonIn into(QJsonValue(), project.context);
            project.value.behaviors.reserve(project.behaviorCount);
            for (qsizetype b = 0; b < project.behaviorCount && !project.context.failed(); ++b) {
                BehaviorPiece& behavior = behaviors[size_t(project.firstBehavior + b)];
                const bool read = passOn(into, behavior.context, [&] {
                    project.value.kept.arrayEntries[QStringLiteral("behaviors")].append({ b, behavior.json });
                    return true;
                });
                if (read)
                    project.value.behaviors.append(std::move(behavior.value));
            }
        }
        if (passOn(JsonIn(QJsonValue(), context), project.context, [] { return false; }))
            out.append(std::move(project.value));
    }
    if (context.failed())
        return *context.failure();
    if (setAside)
        setAside->append(context.setAside());
    return out;
}

QJsonValue toJson(const Project& value)
{
    JsonObjectOut o;
    o.put(u"id", value.id);
    o.put(u"name", value.name);
    o.put(u"isOpen", value.isOpen);
    o.put(u"behaviors", value.behaviors);
    return o;
}

} // namespace tovanel
