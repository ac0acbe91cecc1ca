/* SPDX-License-Identifier: ISC */
#include "turtlecheck.h"

#include <QFile>
#include <QFileInfo>

#include <serd/serd.h>

#include <cstdarg>
#include <cstdio>

namespace {

SerdStatus keepFirstError(void *handle, const SerdError *error)
{
    auto *first = static_cast<QString *>(handle);
    if (!first->isEmpty())
        return SERD_SUCCESS;
    char what[256];
    va_list args;
    va_copy(args, *error->args);
    std::vsnprintf(what, sizeof what, error->fmt, args);
    va_end(args);
    *first = QStringLiteral("%1:%2: %3").arg(error->line).arg(error->col).arg(QString::fromUtf8(what).trimmed());
    return SERD_SUCCESS;
}

struct TypeSink
{
    SerdEnv *env;
    QStringList types;
};

SerdStatus setBase(void *handle, const SerdNode *uri)
{
    return serd_env_set_base_uri(static_cast<TypeSink *>(handle)->env, uri);
}

SerdStatus setPrefix(void *handle, const SerdNode *name, const SerdNode *uri)
{
    return serd_env_set_prefix(static_cast<TypeSink *>(handle)->env, name, uri);
}

// A node as a full URI: CURIEs and relative URIs expanded.
QByteArray expandedBytes(SerdEnv *env, const SerdNode *node)
{
    if (node->type != SERD_URI && node->type != SERD_CURIE)
        return QByteArray();
    SerdNode full = serd_env_expand_node(env, node);
    const QByteArray bytes = full.buf ? QByteArray(reinterpret_cast<const char *>(full.buf), int(full.n_bytes))
                                      : QByteArray(reinterpret_cast<const char *>(node->buf), int(node->n_bytes));
    serd_node_free(&full);
    return bytes;
}

QString expanded(SerdEnv *env, const SerdNode *node)
{
    return QString::fromUtf8(expandedBytes(env, node));
}

SerdStatus keepType(void *handle, SerdStatementFlags, const SerdNode *, const SerdNode *, const SerdNode *predicate,
                    const SerdNode *object, const SerdNode *, const SerdNode *)
{
    auto *sink = static_cast<TypeSink *>(handle);
    // A manifest names a few subjects; a file past this is no manifest.
    // The predicate is compared as bytes: no text made of each one.
    if (sink->types.size() < 1024
        && expandedBytes(sink->env, predicate) == "http://www.w3.org/1999/02/22-rdf-syntax-ns#type") {
        const QString type = expanded(sink->env, object);
        if (!type.isEmpty() && !sink->types.contains(type))
            sink->types << type;
    }
    return SERD_SUCCESS;
}

SerdStatus ignoreError(void *, const SerdError *)
{
    return SERD_SUCCESS;
}

} // namespace

QStringList turtleTypes(const QString &file, bool *read)
{
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    SerdNode uri = serd_node_new_file_uri(reinterpret_cast<const uint8_t *>(path.constData()), nullptr, nullptr, true);
    TypeSink sink{serd_env_new(&uri), {}};
    SerdReader *reader = serd_reader_new(SERD_TURTLE, &sink, nullptr, setBase, setPrefix, keepType, nullptr);
    serd_reader_set_error_sink(reader, ignoreError, nullptr);
    const SerdStatus status = serd_reader_read_file(reader, uri.buf);
    serd_reader_free(reader);
    serd_env_free(sink.env);
    serd_node_free(&uri);
    if (read)
        *read = status == SERD_SUCCESS;
    return status == SERD_SUCCESS ? sink.types : QStringList();
}

QString turtleError(const QString &file)
{
    QString error;
    SerdReader *reader = serd_reader_new(SERD_TURTLE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    serd_reader_set_error_sink(reader, keepFirstError, &error);
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    SerdNode uri = serd_node_new_file_uri(reinterpret_cast<const uint8_t *>(path.constData()), nullptr, nullptr, true);
    const SerdStatus status = serd_reader_read_file(reader, uri.buf);
    serd_node_free(&uri);
    serd_reader_free(reader);
    if (status == SERD_SUCCESS)
        return QString();
    if (error.isEmpty())
        error = QString::fromUtf8(reinterpret_cast<const char *>(serd_strerror(status)));
    return QFileInfo(file).fileName() + QLatin1Char(':') + error;
}
