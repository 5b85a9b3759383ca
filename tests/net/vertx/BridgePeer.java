// A stand-in server for the conformance tests: the real Vert.x TCP event-bus
// bridge in front of consumers of the three bus addresses.
//
// Arguments: PORT [CERT.pem KEY.pem]. With a certificate the bridge speaks TLS.
// Prints "READY" on stdout once the bridge listens on 127.0.0.1:PORT.
//
// Each consumer answers by the request body's "mode":
//   absent or "echo": {"success": true, "data": {"address", "action", "token", "body"}}
//   "fail":           {"success": false, "msg": body.reason}
//   "err":            fails the message with body.reason (the bridge sends an "err" frame)
//   "plain":          {"data": body} without a "success" member
import io.vertx.core.Vertx;
import io.vertx.core.eventbus.Message;
import io.vertx.core.json.JsonObject;
import io.vertx.core.net.NetServerOptions;
import io.vertx.core.net.PemKeyCertOptions;
import io.vertx.ext.bridge.BridgeOptions;
import io.vertx.ext.bridge.PermittedOptions;
import io.vertx.ext.eventbus.bridge.tcp.TcpEventBusBridge;

public class BridgePeer {
    static final String[] ADDRESSES = {"core-event-address", "pay-event-address", "standard-event-address"};

    public static void main(String[] args) {
        int port = Integer.parseInt(args[0]);
        Vertx vertx = Vertx.vertx();
        BridgeOptions bridge = new BridgeOptions();
        for (String a : ADDRESSES) {
            bridge.addInboundPermitted(new PermittedOptions().setAddress(a));
            bridge.addOutboundPermitted(new PermittedOptions().setAddress(a));
            vertx.eventBus().<JsonObject>consumer(a, BridgePeer::answer);
        }
        NetServerOptions server = new NetServerOptions();
        if (args.length >= 3) {
            server.setSsl(true).setPemKeyCertOptions(new PemKeyCertOptions().setCertPath(args[1]).setKeyPath(args[2]));
        }
        TcpEventBusBridge.create(vertx, bridge, server).listen(port, "127.0.0.1", res -> {
            if (res.succeeded()) {
                System.out.println("READY");
                System.out.flush();
            } else {
                System.out.println("FAILED " + res.cause());
                System.out.flush();
                System.exit(1);
            }
        });
    }

    static void answer(Message<JsonObject> msg) {
        JsonObject body = msg.body() == null ? new JsonObject() : msg.body();
        String mode = body.getString("mode", "echo");
        String reason = body.getString("reason", "");
        switch (mode) {
        case "fail":
            msg.reply(new JsonObject().put("success", false).put("msg", reason));
            break;
        case "err":
            msg.fail(500, reason);
            break;
        case "plain":
            msg.reply(new JsonObject().put("data", body));
            break;
        default:
            JsonObject data = new JsonObject()
                .put("address", msg.address())
                .put("action", msg.headers().get("action"))
                .put("token", msg.headers().get("token"))
                .put("body", body);
            msg.reply(new JsonObject().put("success", true).put("data", data));
        }
    }
}
