// Implements the network factory over the network components.
#include "network/core/GNIPWorksFactory.h"

#include <memory>

#include "network/http/GNIPWorksDepHTTPImp.h"
#include "network/transfer/GNIPWorksFTPConnectionImp.h"
#include "network/http/GNIPWorksHTTPImp.h"
#include "network/http/GNIPWorksHTTPMimeImp.h"
#include "network/http/GNIPWorksWebUploadImp.h"
#include "network/messaging/GNIPWorksPingImp.h"
#include "network/messaging/GNIPWorksUDPClientImp.h"
#include "network/messaging/GNIPWorksUDPServerImp.h"
#include "network/directory/GNIPWorksLdapConnectionImp.h"
#include "network/mail/GNIPWorksSendEmailImp.h"
#include "network/messaging/GNNetworkMessaging.h"
#include "network/http/PNMacIPWorksHTTPConnectionTestImp.h"
#include "network/messaging/PNMacIPWorksMessageSendBroadCastImp.h"

GNIPWorksFactory::GNIPWorksFactory(const GPathName& kitPath) : kitPath_(kitPath)
{
}

GNIPWorksFactory::~GNIPWorksFactory()
{
    if (kitLoaded_)
        GNUnloadKit();
}

void GNIPWorksFactory::LoadKitOnce()
{
    if (kitLoaded_)
        return;
    GNLoadKit(kitPath_);
    kitLoaded_ = true;
}

GNFtpConnectionImp* GNIPWorksFactory::CreateFtpConnection()
{
    LoadKitOnce();
    return new GNIPWorksFTPConnectionImp();
}

GNLdapConnectionImp* GNIPWorksFactory::CreateLdapConnection()
{
    LoadKitOnce();
    return new GNIPWorksLdapConnectionImp();
}

GNSendEmailImp* GNIPWorksFactory::CreateSendEmail(int mode)
{
    LoadKitOnce();
    std::unique_ptr<GNIPWorksHTMLMailerImp> mailer(new GNIPWorksHTMLMailerImp(mode));
    GNSendEmailImp* sender = new GNIPWorksSendEmailImp<HTMLMailer>(mailer.get());
    mailer.release();
    return sender;
}

GNHTTPImp* GNIPWorksFactory::CreateHTTP(bool mime, bool acceptAnyCertificate)
{
    LoadKitOnce();
    std::unique_ptr<GNIPWorksDepHTTPImp> kit(new GNIPWorksDepHTTPImp(acceptAnyCertificate));
    if (!mime) {
        GNHTTPImp* client = new GNIPWorksHTTPNoMimeImp<HTTP>(kit.get());
        kit.release();
        return client;
    }
    std::unique_ptr<GNIPWorksWebUploadImp> upload(new GNIPWorksWebUploadImp());
    upload->SetInt64(IPWORKS_WEBUPLOAD_PROP_KEPT_DATA_LIMIT, 1);
    GNHTTPImp* client = new GNIPWorksHTTPMimeImp<HTTP, WebUpload>(kit.get(), upload.get());
    kit.release();
    upload.release();
    return client;
}

PNMacHTTPConnectionTestImp* GNIPWorksFactory::CreateHTTPConnectionTest()
{
    LoadKitOnce();
    return new PNMacIPWorksHTTPConnectionTestImp();
}

GNUDPClientImp* GNIPWorksFactory::CreateUDPClient(GNUDPClientListener* listener, int32_t localPort,
                                                  const GBuffer& remoteHost, int32_t remotePort,
                                                  GNUDPMessageHandler* handler)
{
    LoadKitOnce();
    return new GNIPWorksUDPClientImp(listener, localPort, remoteHost, remotePort, handler);
}

GNUDPServerImp* GNIPWorksFactory::CreateUDPServer(GNUDPRequestHandler* handler)
{
    LoadKitOnce();
    return new GNIPWorksUDPServerImp(handler);
}

GNPingImp* GNIPWorksFactory::CreatePing()
{
    LoadKitOnce();
    return new GNIPWorksPingImp();
}

PNMacMessageSendBroadCastImp* GNIPWorksFactory::CreateMessageSendBroadCast(uint16_t port)
{
    LoadKitOnce();
    return new PNMacIPWorksMessageSendBroadCastImp(port);
}
