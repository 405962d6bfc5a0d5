// The stretch command (画像設定 > 表示の調整): changes how the active FITS
// frame is shown. Does nothing when the active window holds no frame.
#pragma once

class TDocumentFrame;

void StretchCommand(TDocumentFrame& frame);
