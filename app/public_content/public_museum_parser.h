#pragma once

#include "app/public_content/gumbo_arena.h"
#include "app/public_content/museum_block.h"
#include "app/public_content/museum_content.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace veltora {

// Turns a guide page into its flat list of blocks, in document order: headings, paragraphs, list
// items, tables, images on the official host and links to other guide pages, from inside "main"
// (or the section the address's fragment names), without the page's furniture.
//
// Throws MuseumFormatError when there is no "main", when the page is not strict UTF-8 (bytes),
// and when the parse passes one of `limits` or the blocks' text grows past its bound. Safe to
// run on any thread. The walk keeps its own stack: nesting depth costs memory, never the stack.
QList<MuseumBlock> parsePublicMuseumBytes(const QByteArray& bytes, const QUrl& pageUri,
                                          const QString& officialHost, const MuseumParseLimits& limits = {});
// The same blocks, built straight into the list's form (what the page loader hands the screen).
MuseumContent parsePublicMuseumContent(const QByteArray& bytes, const QUrl& pageUri,
                                       const QString& officialHost, const MuseumParseLimits& limits = {});
QList<MuseumBlock> parsePublicMuseum(const QString& html, const QUrl& pageUri, const QString& officialHost,
                                     const MuseumParseLimits& limits = {});

}  // namespace veltora
