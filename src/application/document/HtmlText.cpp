#include "document/HtmlText.h"

namespace document {

CString HtmlEscape(const char* text) {
    CString out;
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += *p;
        }
    }
    return out;
}

CString HtmlPageHead(const char* background) {
    CString head;
    head += "<HTML>\n";
    head += "<HEAD>\n";
    head += "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">\n";
    head.AppendFormat("<META NAME=\"GENERATOR\" CONTENT=\"%s\">\n", kPageGenerator);
    head += "<META name=\"description\" content=\"The Varnolux log provides a place for Varnolux to store "
            "messages.\">\n";
    head += "<TITLE>Varnolux Log File</TITLE>\n";
    head += "</HEAD>\n";
    head.AppendFormat("<BODY background=\"%s\" TEXT=\"#000000\" BGCOLOR=\"#FFFFFF\" LINK=\"#0000EF\" "
                      "VLINK=\"#51188E\" ALINK=\"#FF0000\">\n",
                      background);
    return head;
}

} // namespace document
