// Socket failure: the failed operation's name and the system error code (0 after a time-out).
// Thrown as a heap pointer; whoever catches it calls Delete().
#ifndef QVTLINK_BLOCKINGSOCKETEXCEPTION_H
#define QVTLINK_BLOCKINGSOCKETEXCEPTION_H

#include <string>

class __attribute__((visibility("default"))) CBlockingSocketException {
public:
    explicit CBlockingSocketException(const char* operation); // code taken from errno
    CBlockingSocketException(const char* operation, int code);
    virtual ~CBlockingSocketException();

    // "<operation> error #<code>", or "<operation> error" when the code is 0; truncated to size - 1
    // characters and always terminated. helpContext is not touched.
    virtual bool GetErrorMessage(char* buffer, unsigned size, unsigned* helpContext = nullptr) const;
    void Delete() { delete this; }

    const std::string& Operation() const { return operation_; }
    int Code() const { return code_; }

private:
    std::string operation_;
    int code_;
};

#endif
