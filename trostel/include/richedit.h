// The rich-edit formats and flags the client uses with CRichEditUI
// (documented values of the platform's rich edit).
#pragma once

#include <windows.h>

// Declares the constants and structures for passing text formats, paragraph formats and ranges to
// a rich edit. In both format structures dwMask selects what counts, and unselected members are
// ignored. To turn bold off, set CFM_BOLD in dwMask and leave CFE_BOLD out of dwEffects.
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_SIZE 0x80000000
#define CFM_COLOR 0x40000000
#define CFM_FACE 0x20000000
#define CFM_OFFSET 0x10000000
#define CFM_CHARSET 0x08000000
#define CFM_BACKCOLOR 0x04000000

#define CFE_BOLD 0x0001
#define CFE_ITALIC 0x0002
#define CFE_UNDERLINE 0x0004
#define CFE_STRIKEOUT 0x0008
#define CFE_PROTECTED 0x0010
#define CFE_LINK 0x0020
// Shares its bit with CFM_COLOR; when set in dwEffects, the system text colour replaces
// crTextColor.
#define CFE_AUTOCOLOR 0x40000000
#define CFE_AUTOBACKCOLOR 0x04000000

#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_ALL 0x0004

#define PFM_STARTINDENT 0x00000001
#define PFM_RIGHTINDENT 0x00000002
#define PFM_OFFSET 0x00000004
#define PFM_ALIGNMENT 0x00000008
#define PFM_SPACEBEFORE 0x00000040
#define PFM_SPACEAFTER 0x00000080
#define PFM_LINESPACING 0x00000100

#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3

// These are successive values, not flags: RECO_CUT (3) equals RECO_DROP | RECO_COPY, so compare
// with ==.
#define RECO_PASTE 0x00000000
#define RECO_DROP 0x00000001
#define RECO_COPY 0x00000002
#define RECO_CUT 0x00000003
#define RECO_DRAG 0x00000004

#define LF_FACESIZE 32

typedef struct _charformat2w {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  // A twip is a twentieth of a point, so 9 pt is 180.
  LONG yHeight;  // twips
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE];
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  LCID lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bReserved1;
} CHARFORMAT2W, CHARFORMATW, CHARFORMAT2, CHARFORMAT;

typedef struct _paraformat2 {
  UINT cbSize;
  DWORD dwMask;
  WORD wNumbering;
  WORD wEffects;
  LONG dxStartIndent;
  LONG dxRightIndent;
  LONG dxOffset;
  WORD wAlignment;
  SHORT cTabCount;
  // Only the first cTabCount entries count.
  LONG rgxTabs[32];
  LONG dySpaceBefore;
  LONG dySpaceAfter;
  LONG dyLineSpacing;
  SHORT sStyle;
  BYTE bLineSpacingRule;
  BYTE bOutlineLevel;
} PARAFORMAT2, PARAFORMAT;

// Covers cpMax - cpMin characters: 2 to 5 is three, equal ends are a bare caret.
typedef struct _charrange {
  LONG cpMin;
  LONG cpMax;
} CHARRANGE;
