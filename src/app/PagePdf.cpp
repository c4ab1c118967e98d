/*
 * Asks the page once for a PDF and settles at most once, on whichever comes first: the engine's
 * answer, with empty bytes taken as failure, or the renderer's end.
 */
#include "PagePdf.h"

#include <utility>

#include <QPageLayout>
#include <QPageRanges>
#include <QPointer>

#include "DocumentPage.h"

PagePdf::PagePdf(DocumentPage& page, const QPageLayout& layout, const QPageRanges& ranges) {
    connect(&page, &DocumentPage::RendererEnded, this, [this] { Settle(std::nullopt); });
    // The answer may come after the command that asked for it has given up.
    page.printToPdf(
        [pdf = QPointer<PagePdf>(this)](const QByteArray& bytes) {
            if (pdf) {
                pdf->Settle(bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes));
            }
        },
        layout, ranges);
}

void PagePdf::Settle(std::optional<QByteArray> pdf) {
    // Whatever comes later is ignored, such as the answer after the renderer has ended.
    if (!pending_) {
        return;
    }
    pending_ = false;
    pdf_ = std::move(pdf);
    emit Settled();
}
