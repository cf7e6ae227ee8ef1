// The classic filter texts of the language tables in the kit's file-dialog form.
#include "platform/kit/FileFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilter, ClassicTextsBecomeTheKitsForm)
{
    struct Case {
        const wchar_t* classic;
        const wchar_t* kit;
    };
    // Text and pattern alternate between the bars; pairs are joined by ";;", and ";" inside a
    // pattern becomes a space. A pattern the text already shows in parentheses is not added twice,
    // whatever its case. With an empty pattern the text's own one stands, or "(*)" if it has none.
    for (const Case& c : {
             Case{L"Wave data files (*.TQData)|*.TQData|", L"Wave data files (*.TQData)"},
             Case{L"Wave data files (*.tqdata)|*.TQData|", L"Wave data files (*.TQData)"},  // said once, as the pattern
             Case{L"CSV files|*.CSV|", L"CSV files (*.CSV)"},
             Case{L"Settings (*.cfg)||", L"Settings (*.cfg)"},
             Case{L"PDF文件 (*.PDF)|*.PDF|", L"PDF文件 (*.PDF)"},
             Case{L"Text|*.TXT|All|*.*|", L"Text (*.TXT);;All (*.*)"},
             Case{L"Pictures|*.BMP;*.PNG|", L"Pictures (*.BMP *.PNG)"},
             Case{L"Anything||", L"Anything (*)"},
             Case{L"", L""},
         })
        EXPECT_EQ(Kit::ConvertClassicFilter(c.classic), c.kit) << c.classic;
    // The bar-separated pair comes back as one bare extension, without bar, dot or star.
    EXPECT_EQ(Kit::ClassicDefaultExtension(L"BMP|BMP"), L"BMP");
    EXPECT_EQ(Kit::ClassicDefaultExtension(L"PDF|PDF"), L"PDF");
}

}  // namespace
