#pragma once

#include <optional>

#include <QByteArray>
#include <QObject>

class DocumentPage;
class QPageLayout;
class QPageRanges;

// The engine's PDF of a document's page, asked for once: vector pages, whose text can be read
// back, laid out as the printer's settings say. It settles when the PDF has come, or when it
// cannot come: the page's renderer has ended.
class PagePdf : public QObject {
    Q_OBJECT
public:
    PagePdf(DocumentPage& page, const QPageLayout& layout, const QPageRanges& ranges);

    bool Pending() const { return pending_; }
    // The PDF, once settled; none when the engine could not make it.
    const std::optional<QByteArray>& Pdf() const { return pdf_; }

signals:
    void Settled();

private:
    void Settle(std::optional<QByteArray> pdf);

    bool pending_ = true;
    std::optional<QByteArray> pdf_;
};
