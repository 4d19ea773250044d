#include "plc/data_table_control.h"

#include "com/error.h"
#include "com/ref_counted.h"
#include "plc/client.h"
#include "plc/frames.h"
#include "plc/settings.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace plc {

namespace {

HRESULT Raise(EXCEPINFO* excep, HRESULT code, const std::string& description) {
    if (excep) {
        *excep = EXCEPINFO{};
        excep->scode = code;
        excep->bstrSource = com::BstrFromString("DataTableControl");
        excep->bstrDescription = com::BstrFromString(description);
    }
    return DISP_E_EXCEPTION;
}

// Argument i of n, counted in natural order.
const VARIANT& Arg(const DISPPARAMS* p, uint32_t i) {
    return p->rgvarg[p->cArgs - 1 - i];
}

class DataTableControl final : public com::RefCounted<IDispatch> {
public:
    ~DataTableControl() {
        cancel_.store(true);
        if (worker_.joinable())
            worker_.join();
    }

    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, char16_t**, uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, uint32_t*) override {
        static DISPPARAMS none;
        if (!params)
            params = &none;
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        _variant_t value;
        if (put) {
            if (params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            value = _variant_t(params->rgvarg[0]);
        }
        std::lock_guard lock(mutex_);
        switch (member) {
        case kDispSlot:
            return Short(put, value, &slot_, result);
        case kDispWordCount:
            return Short(put, value, &wordCount_, result);
        case kDispHost:
            return Text(put, value, &host_, result);
        case kDispDataAddress:
            return Text(put, value, &dataAddress_, result);
        case kDispBusy:
            if (put)
                return DISP_E_MEMBERNOTFOUND;
            return Out(result, _variant_t(busy_.load()));
        case kDispResult:
            if (put)
                return DISP_E_MEMBERNOTFOUND;
            return Out(result, _variant_t(resultCode_));
        case kDispResultText:
            if (put)
                return DISP_E_MEMBERNOTFOUND;
            return Out(result, _variant_t(resultText_));
        case DISPID_REFRESH:
            return Refresh(excep);
        case kDispWord: {
            if (params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            int index = 0;
            if (HRESULT hr = Index(Arg(params, 0), &index, excep); hr != S_OK)
                return hr;
            return Out(result, _variant_t(buffer_[size_t(index)]));
        }
        case kDispSetWord: {
            if (params->cArgs != 2)
                return DISP_E_BADPARAMCOUNT;
            int index = 0;
            if (HRESULT hr = Index(Arg(params, 0), &index, excep); hr != S_OK)
                return hr;
            _variant_t word;
            if (FAILED(VariantChangeType(&word, &Arg(params, 1), 0, VT_I2)))
                return Raise(excep, DISP_E_OVERFLOW, "Word value out of range");
            buffer_[size_t(index)] = word.iVal;
            writePending_ = true;
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    static HRESULT Out(VARIANT* result, _variant_t v) {
        if (result) {
            VariantClear(result);
            *result = v.Detach();
        }
        return S_OK;
    }
    static HRESULT Short(bool put, const _variant_t& value, int16_t* field, VARIANT* result) {
        if (!put)
            return Out(result, _variant_t(*field));
        _variant_t v;
        const HRESULT hr = VariantChangeType(&v, &value, 0, VT_I2);
        if (FAILED(hr))
            return hr;
        *field = v.iVal;
        return S_OK;
    }
    static HRESULT Text(bool put, const _variant_t& value, std::string* field, VARIANT* result) {
        if (!put)
            return Out(result, _variant_t(*field));
        _variant_t v;
        const HRESULT hr = VariantChangeType(&v, &value, 0, VT_BSTR);
        if (FAILED(hr))
            return hr;
        *field = com::BstrToString(v.bstrVal);
        return S_OK;
    }
    static HRESULT Index(const VARIANT& arg, int* index, EXCEPINFO* excep) {
        _variant_t v;
        if (FAILED(VariantChangeType(&v, &arg, 0, VT_I4)))
            return DISP_E_TYPEMISMATCH;
        if (v.lVal < 0 || v.lVal >= kControlBufferWords)
            return Raise(excep, DISP_E_BADINDEX, "Word index " + std::to_string(v.lVal) + " out of range");
        *index = int(v.lVal);
        return S_OK;
    }

    HRESULT Refresh(EXCEPINFO* excep) {
        if (busy_.load())
            return Raise(excep, E_UNEXPECTED, "A transfer is already under way");
        if (worker_.joinable())
            worker_.join();
        const bool write = writePending_;
        writePending_ = false;
        const auto address = ParseDataAddress(dataAddress_);
        if (!address || host_.empty() || slot_ != 0 || wordCount_ < 1 || wordCount_ > kMaxWordsPerTransfer) {
            Finish(kBadRequest,
                   "Bad transfer settings: host \"" + host_ + "\", address \"" + dataAddress_ + "\", " +
                       std::to_string(wordCount_) + " words, slot " + std::to_string(slot_),
                   nullptr, 0);
            return S_OK;
        }
        const ConnectionSettings settings = ConnectionSettings::FromEnvironment();
        const Endpoint endpoint{host_, settings.port};
        const int count = wordCount_;
        std::vector<int16_t> words;
        if (write)
            words.assign(buffer_.begin(), buffer_.begin() + count);
        busy_.store(true);
        worker_ = std::thread([this, endpoint, address = *address, count, write, words, settings] {
            const TransferResult r = write ? WriteWords(endpoint, address, words, settings.timeout, &cancel_)
                                           : ReadWords(endpoint, address, count, settings.timeout, &cancel_);
            std::lock_guard lock(mutex_);
            Finish(r.code, r.message, write ? nullptr : &r.words, count);
        });
        return S_OK;
    }

    // Called with mutex_ held. A read fills the buffer from its first word and clears the rest, so nothing
    // of an earlier transfer is read back as current; a failed read leaves the buffer cleared.
    void Finish(int16_t code, const std::string& text, const std::vector<int16_t>* read, int count) {
        resultCode_ = code;
        resultText_ = text;
        if (read) {
            buffer_.fill(0);
            if (code == kTransferOk)
                for (int i = 0; i < count && i < int(read->size()); ++i)
                    buffer_[size_t(i)] = (*read)[size_t(i)];
        }
        busy_.store(false);
    }

    std::mutex mutex_;
    int16_t slot_ = 0;
    int16_t wordCount_ = 0;
    std::string host_;
    std::string dataAddress_;
    int16_t resultCode_ = 0;
    std::string resultText_;
    std::array<int16_t, kControlBufferWords> buffer_{};
    bool writePending_ = false;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancel_{false};
    std::thread worker_;
};

} // namespace

IDispatch* CreateDataTableControl() {
    return new DataTableControl();
}

} // namespace plc
